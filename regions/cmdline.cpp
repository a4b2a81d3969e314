// The command lines of the region tools.
#include "regions/cmdline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/cmdline.h"
#include "common/standardstreams.h"
#include "regions/messages.h"
#include "regions/regionfile.h"

// Splits a command line into leading options and positional arguments. TakeCommandLine adds the
// common options, has TakeOptions collect everything into one list of strings, then acts on help
// and version before it counts the positional arguments. The list holds plain options as typed and
// valued ones as "--name=VALUE", which is the form HasOption and OptionValue search for.
int TakeOptions(const char* program, int argc, char** argv, const std::vector<std::string>& known,
                const std::vector<std::string>& valued, std::vector<std::string>& given) {
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") return i + 1;
        const size_t eq = a.find('=');
        // Without '=' eq is npos, and substr then yields the whole argument.
        const std::string name = a.substr(0, eq);
        if (std::find(valued.begin(), valued.end(), name) != valued.end()) {
            std::string value;
            if (eq != std::string::npos) value = a.substr(eq + 1);
            else if (i + 1 < argc) value = argv[++i];
            if (value.empty())
                FailOnStandardOutput(Problem("option " + name + " needs a file name"));
            given.push_back(name + "=" + value);
            continue;
        }
        // Plain options are compared whole, so one written with "=VALUE" does not match here and
        // goes on to the test for unknown options.
        if (std::find(known.begin(), known.end(), a) == known.end()) {
            if (LooksLikeOption(argv[i])) FailUnknownOption(program, argv[i]);
            break;
        }
        given.push_back(a);
    }
    return i;
}

std::string OptionValue(const std::vector<std::string>& given, const std::string& option,
                        const std::string& fallback) {
    // The '=' in the prefix keeps "--out" from matching "--output=x".
    const std::string head = option + "=";
    std::string value = fallback;
    for (const std::string& g : given)
        if (g.compare(0, head.size(), head) == 0) value = g.substr(head.size());
    return value;
}

bool HasOption(const std::vector<std::string>& given, const std::string& option) {
    return std::find(given.begin(), given.end(), option) != given.end();
}

void ParseCounts(const char* maxnumText, const char* maxlenText, int& maxnumRegions,
                 int& maxlenregion) {
    // The two texts are checked in turn, so when both are bad the message names maxnumRegions.
    if (!ParseCountArgument(maxnumText, maxnumRegions))
        FailOnStandardOutput(
            Problem(std::string("maxnumRegions must be a number from 0 to 2147483647, not '") +
                    maxnumText + "'"));
    if (!ParseCountArgument(maxlenText, maxlenregion))
        FailOnStandardOutput(
            Problem(std::string("maxlenregion must be a number from 0 to 2147483647, not '") +
                    maxlenText + "'"));
}

int TakeCommandLine(int argc, char** argv, const char* name, std::vector<std::string> known,
                    const std::vector<std::string>& valued, void (*printHelp)(const char*),
                    void (*printUsage)(const char*), std::vector<std::string>& given) {
    // known is a by-value copy, so these additions do not reach the caller's list.
    known.push_back("-h");
    known.push_back("--help");
    known.push_back("--version");
    const int first = TakeOptions(name, argc, argv, known, valued, given);
    // Tested before the argument count, so that help and version work with no positional
    // arguments.
    if (HasOption(given, "-h") || HasOption(given, "--help")) {
        printHelp(argv[0]);
        FailIfStandardOutputBroken();
        std::exit(0);
    }
    if (HasOption(given, "--version")) PrintVersionAndExit(name);
    // With argc 6 and one plain option, first is 2 and the 4 arguments left are just enough; extra
    // ones are left to the caller.
    if (argc - first < 4) {
        printUsage(argv[0]);
        std::exit(1);
    }
    return first;
}
