// Running out of memory ends the run like any other fault: one line "<program>: out of
// memory", status 1, the temporary output files removed; never an uncaught std::bad_alloc.
#ifndef OUTOFMEMORY_H
#define OUTOFMEMORY_H

// Makes every failed operator new, in any thread, end the run so. The message goes to the
// descriptor `fd` (standard error for the scorers and wordcount, standard output for the
// region tools, whose messages all go there). Call after SetProgramName.
void ExitWhenOutOfMemory(int fd);

#endif
