/*
 * Sorts command-line arguments into options and values, and prints the shared messages about them.
 * The two functions that end the run exit with 0 for the version and 1 for an unknown option.
 */
#include "common/cmdline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/standardstreams.h"

void PrintVersionAndExit(const char* name) {
    std::printf("%s (wordscan suite) %s\n", name, SUITE_VERSION);
    FailIfStandardOutputBroken();
    std::exit(0);
}

bool LooksLikeOption(const char* arg) {
    if (arg[0] != '-' || arg[1] == '\0') return false;
    char* end = nullptr;
    std::strtod(arg, &end);
    // An argument is a number only if strtod consumes all of it: "-1e3" is a value, while "-5x"
    // stops at the x and counts as an option.
    return *end != '\0';
}

void FailUnknownOption(const char* name, const char* arg) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: unknown option '%s' (see %s --help)\n", name, arg, name);
    std::exit(1);
}

void WarnLateOption(const char* name, const char* arg) {
    std::fprintf(stderr,
                 "%s: warning: option '%s' after the positional arguments is ignored (options come "
                 "before them)\n",
                 name, arg);
}

bool MatchValueOption(const char* arg, const char* shortName, const char* longName, std::string& value,
                      bool& joined) {
    const size_t longLen = std::strlen(longName);
    joined = false;
    // The value is left untouched here.
    if (std::strcmp(arg, longName) == 0 || (shortName && std::strcmp(arg, shortName) == 0)) return true;
    // Requiring '=' right after the name rejects longer names that merely begin the same;
    // "--word-length=" matches with an empty value.
    if (std::strncmp(arg, longName, longLen) == 0 && arg[longLen] == '=') {
        value = arg + longLen + 1;
        joined = true;
        return true;
    }
    // "-k6"; never "--..." , which is a long option of another name.
    if (shortName && std::strncmp(arg, shortName, 2) == 0 && arg[1] != '-' && arg[2] != '\0') {
        value = arg + 2;
        joined = true;
        return true;
    }
    return false;
}
