// Messages of the region tools that have no fixed text, in the suite's form of src/fatal.h with
// a newline: "<program>: <file>:<line>: <what is wrong>\n", without file and line when none
// applies. The program is the one named by SetProgramName (src/messages.h). Like every message
// of the region tools that ends a run, they go to the console (regions/console): standard
// output, unless the data go there.
#ifndef REGIONS_MESSAGES_H
#define REGIONS_MESSAGES_H

#include <cstdint>
#include <string>

std::string Problem(const std::string& what);
std::string Problem(const std::string& file, const std::string& what);
std::string Problem(const std::string& file, long line, const std::string& what);

// "1 region", "2 regions": n and the word that fits it.
std::string CountOf(uint64_t n, const std::string& one, const std::string& many);

// Prints message (its bytes as they are) on the console and ends the process with status 1.
[[noreturn]] void FailOnStandardOutput(const std::string& message);

#endif
