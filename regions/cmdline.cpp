// The command lines of the region tools.
#include "regions/cmdline.h"

#include <algorithm>

#include "regions/messages.h"
#include "regions/regionfile.h"

int TakeOptions(int argc, char** argv, const std::vector<std::string>& known,
                std::vector<std::string>& given) {
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") return i + 1;
        if (std::find(known.begin(), known.end(), a) == known.end()) break;
        given.push_back(a);
    }
    return i;
}

bool HasOption(const std::vector<std::string>& given, const std::string& option) {
    return std::find(given.begin(), given.end(), option) != given.end();
}

void ParseCounts(const char* maxnumText, const char* maxlenText, int& maxnumRegions,
                 int& maxlenregion) {
    if (!ParseCountArgument(maxnumText, maxnumRegions))
        FailOnStandardOutput(
            Problem(std::string("maxnumRegions must be a number from 0 to 2147483647, not '") +
                    maxnumText + "'"));
    if (!ParseCountArgument(maxlenText, maxlenregion))
        FailOnStandardOutput(
            Problem(std::string("maxlenregion must be a number from 0 to 2147483647, not '") +
                    maxlenText + "'"));
}
