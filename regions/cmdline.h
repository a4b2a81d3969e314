// The command lines of the region tools: options before the positional arguments, and the two
// count arguments.
#ifndef REGIONS_CMDLINE_H
#define REGIONS_CMDLINE_H

#include <string>
#include <vector>

// Takes the options at the front of the command line: every argument equal to one of known is
// an option (added to given); one of valued takes a value, as "--name VALUE" or "--name=VALUE",
// and is added as "--name=VALUE"; "--" ends the options, and any other argument is the first
// positional one, unless it looks like an option (common/cmdline.h): then program's message for an
// unknown option ends the run. Returns the index of the first positional argument. A valued
// option without a value (the last argument, or an empty one) prints a message and ends the run
// with status 1.
int TakeOptions(const char* program, int argc, char** argv, const std::vector<std::string>& known,
                const std::vector<std::string>& valued, std::vector<std::string>& given);

bool HasOption(const std::vector<std::string>& given, const std::string& option);

// The value of the last valued option of that name in given, or fallback when it is absent.
std::string OptionValue(const std::vector<std::string>& given, const std::string& option,
                        const std::string& fallback);

// The front of both tools' command lines: takes the options (-h, --help and --version among
// them, which print and end the run with status 0) and ends the run with the usage and status
// 1 when fewer than four positional arguments follow. Returns the first positional index.
int TakeCommandLine(int argc, char** argv, const char* name, std::vector<std::string> known,
                    const std::vector<std::string>& valued, void (*printHelp)(const char*),
                    void (*printUsage)(const char*), std::vector<std::string>& given);

// Converts maxnumRegions and maxlenregion like strtol (text that is no number reads as 0).
// A value below 0 or above 2147483647 prints a message and ends the process with status 1.
void ParseCounts(const char* maxnumText, const char* maxlenText, int& maxnumRegions,
                 int& maxlenregion);

#endif
