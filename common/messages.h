// Messages of the program named once at start-up, in the form of fatal.h:
// "<program>: <file>:<line>: <what is wrong>", or "<program>: <what is wrong>".
#ifndef MESSAGES_H
#define MESSAGES_H

#include <string>

void SetProgramName(const char* argv0);
const char* ProgramName();

// The message text, without the trailing newline.
std::string MessageAt(const std::string& file, long line, const std::string& what);
std::string Message(const std::string& what);

// Writes the message and a newline on standard error and exits with status 1.
[[noreturn]] void FailAt(const std::string& file, long line, const std::string& what);
[[noreturn]] void Fail(const std::string& what);

#endif
