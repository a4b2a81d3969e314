/*
 * Builds the one-line message from its parts and ends the process with it: FatalMessage hands over
 * to FatalMessageNamingFile when there is a file name, and Fatal first offers the result to the
 * handler that SetFatalHandler stored, if there is one.
 */
#include "common/fatal.h"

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

static FatalHandler g_fatalHandler = nullptr;

FatalHandler SetFatalHandler(FatalHandler handler) {
    const FatalHandler before = g_fatalHandler;
    g_fatalHandler = handler;
    return before;
}

void Fatal(const char* program, const std::string& file, uint64_t line, const std::string& what) {
    const std::string message = FatalMessage(program, file, line, what);
    if (g_fatalHandler) g_fatalHandler(message);
    // Buffered output goes out first, so the message follows it where both streams share a
    // terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
}
