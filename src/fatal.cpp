/*
 * Builds messages of the form "program: file:line: what" and ends the run with one of them on
 * standard error and exit status 1.
 */
#include "src/fatal.h"

#include <cstdio>
#include <cstdlib>

std::string FatalMessageNamingFile(const char* program, const std::string& file, uint64_t line,
                                   const std::string& what) {
    std::string msg = program;
    msg += ": ";
    msg += file;
    if (line > 0) msg += ":" + std::to_string(line);
    msg += ": ";
    msg += what;
    return msg;
}

std::string FatalMessage(const char* program, const std::string& file, uint64_t line,
                         const std::string& what) {
    if (file.empty()) return std::string(program) + ": " + what;
    return FatalMessageNamingFile(program, file, line, what);
}

void Fatal(const char* program, const std::string& file, uint64_t line, const std::string& what) {
    // Output printed so far is flushed first, so that it comes before the message when both
    // streams share a destination.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", FatalMessage(program, file, line, what).c_str());
    std::exit(1);
}
