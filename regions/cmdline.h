// The command lines of the region tools: options before the positional arguments, and the two
// count arguments.
#ifndef REGIONS_CMDLINE_H
#define REGIONS_CMDLINE_H

#include <string>
#include <vector>

// Takes the options at the front of the command line: every argument equal to one of known is
// an option (added to given), "--" ends the options, and any other argument is the first
// positional one. Returns the index of the first positional argument.
int TakeOptions(int argc, char** argv, const std::vector<std::string>& known,
                std::vector<std::string>& given);

bool HasOption(const std::vector<std::string>& given, const std::string& option);

// The front of both tools' command lines: takes the options (-h, --help and --version among
// them, which print and end the run with status 0) and ends the run with the usage and status
// 1 when fewer than four positional arguments follow. Returns the first positional index.
int TakeCommandLine(int argc, char** argv, const char* name, std::vector<std::string> known,
                    void (*printHelp)(const char*), void (*printUsage)(const char*),
                    std::vector<std::string>& given);

// Converts maxnumRegions and maxlenregion like strtol (text that is no number reads as 0).
// A value below 0 or above 2147483647 prints a message and ends the process with status 1.
void ParseCounts(const char* maxnumText, const char* maxlenText, int& maxnumRegions,
                 int& maxlenregion);

#endif
