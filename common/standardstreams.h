// Standard input, output and error as every program of the suite treats them: a stream that
// is closed at start-up never lends its number to a file the program opens, and output that
// could not be written is an error, never a success.
#ifndef STANDARDSTREAMS_H
#define STANDARDSTREAMS_H

// Puts /dev/null, opened the wrong way round, in place of a standard stream that is closed:
// reading standard input or writing standard output then fails (and is reported) instead of
// reaching an input or output file that took the free descriptor. Call first in main.
void GuardStandardStreams();

// Writes "<program>: standard output: cannot write: <strerror(error)>" on standard error.
void ReportStandardOutputFailure(int error);

// Flushes standard output; if it could not be written (a full disk, a closed stream), writes
// "<program>: standard output: cannot write: <reason>" on standard error and exits with 1.
void FailIfStandardOutputBroken();

#endif
