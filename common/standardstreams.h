// Standard input, output and error as every program of the suite treats them: a stream that
// is closed at start-up never lends its number to a file the program opens, and output that
// could not be written is an error, never a success.
#ifndef STANDARDSTREAMS_H
#define STANDARDSTREAMS_H

#include <string>

// Puts /dev/null, opened the wrong way round, in place of a standard stream that is closed:
// reading standard input or writing standard output then fails (and is reported) instead of
// reaching an input or output file that took the free descriptor. Call first in main.
void GuardStandardStreams();

// Writes "<program>: standard output: cannot write: <strerror(error)>" on standard error.
void ReportStandardOutputFailure(int error);

// Flushes standard output; if it could not be written (a full disk, a closed stream), writes
// "<program>: standard output: cannot write: <reason>" on standard error and exits with 1.
void FailIfStandardOutputBroken();

// For a program whose console lines go to standard output: when its data are to go there too
// (an output named "-", /dev/stdout, /dev/fd/1), moves the descriptor of standard output aside
// for the data and points descriptor 1 at standard error, so that every console line, however
// printed, goes there. Returns the name to open the data under (/dev/fd/N of the moved
// descriptor), or `output` itself when it is not standard output.
std::string MoveConsoleOffStandardOutput(const std::string& output);

#endif
