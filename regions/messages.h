// Messages of the region tools that have no fixed text take one form everywhere:
// "<program>: <file>:<line>: <what is wrong>\n", without file and line when none applies.
// Like every message of the region tools they go to standard output.
#ifndef REGIONS_MESSAGES_H
#define REGIONS_MESSAGES_H

#include <string>

// The program named in messages ("overlapfind", "regionmerge"); set once by main.
void SetProgramName(const std::string& name);

std::string Problem(const std::string& what);
std::string Problem(const std::string& file, const std::string& what);
std::string Problem(const std::string& file, long line, const std::string& what);

// Prints message (its bytes as they are) on standard output and ends the process with status 1.
[[noreturn]] void Fail(const std::string& message);

// Ends the process with status 1, with a message on standard error, if standard output could
// not be written (a full disk, a closed pipe): the console lines are part of a run's result.
void FailIfStandardOutputBroken();

#endif
