// The command-line conventions all six programs keep: one --version form, one message for an
// unknown option, a warning for an option that comes too late to count, and one way of reading
// a value option ("-k 6", "-k6", "--word-length 6", "--word-length=6").
#ifndef COMMON_CMDLINE_H
#define COMMON_CMDLINE_H

#include <string>

// Prints "NAME (wordscan suite) VERSION" on standard output and ends the run with status 0.
[[noreturn]] void PrintVersionAndExit(const char* name);

// An argument that reads as an option: it begins with '-' and is neither "-" (standard input)
// nor a number ("-1" and "-0.5" are values of positional arguments).
bool LooksLikeOption(const char* arg);

// "NAME: unknown option 'ARG' (see NAME --help)" on standard error, status 1.
[[noreturn]] void FailUnknownOption(const char* name, const char* arg);

// "NAME: warning: option 'ARG' after the positional arguments is ignored (options come
// before them)" on standard error; the run goes on.
void WarnLateOption(const char* name, const char* arg);

// Matches arg against a value option. shortName ("-k") may be null. On a match returns true;
// joined tells whether the value came with arg ("-k6", "--word-length=6"), and then value holds
// it; otherwise the value is the next argument.
bool MatchValueOption(const char* arg, const char* shortName, const char* longName, std::string& value,
                      bool& joined);

#endif
