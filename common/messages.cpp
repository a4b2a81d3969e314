/*
 * Keeps the program's name and puts it in front of the messages, leaving their form and the exit
 * to the functions of fatal.h.
 */
#include "common/messages.h"

#include "common/fatal.h"

#include <cstring>

static std::string g_program = "wordscan";

void SetProgramName(const char* argv0) {
    // Only what follows the last slash is kept: bin/scan becomes scan, and a name without a slash
    // stays whole.
    const char* slash = strrchr(argv0, '/');
    g_program = slash ? slash + 1 : argv0;
}

const char* ProgramName() { return g_program.c_str(); }

std::string MessageAt(const std::string& file, long line, const std::string& what) {
    return FatalMessage(g_program.c_str(), file, (uint64_t)line, what);
}

std::string Message(const std::string& what) { return FatalMessage(g_program.c_str(), "", 0, what); }

void FailAt(const std::string& file, long line, const std::string& what) {
    fflush(stdout);
    Fatal(g_program.c_str(), file, (uint64_t)line, what);
}

void Fail(const std::string& what) {
    fflush(stdout);
    Fatal(g_program.c_str(), "", 0, what);
}
