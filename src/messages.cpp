/*
 * Holds the program's name and puts it in front of messages; the two Fail functions print one and
 * exit with status 1.
 */
#include "src/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static std::string g_program = "wordscan";

void SetProgramName(const char* argv0) {
    const char* slash = strrchr(argv0, '/');
    // The directory part is dropped: "/usr/bin/tool" becomes "tool".
    g_program = slash ? slash + 1 : argv0;
}

// The pointer holds until SetProgramName changes the name.
const char* ProgramName() { return g_program.c_str(); }

std::string MessageAt(const std::string& file, long line, const std::string& what) {
    return g_program + ": " + file + ":" + std::to_string(line) + ": " + what;
}

std::string Message(const std::string& what) { return g_program + ": " + what; }

void FailAt(const std::string& file, long line, const std::string& what) {
    fflush(stdout);
    fprintf(stderr, "%s\n", MessageAt(file, line, what).c_str());
    exit(1);
}

void Fail(const std::string& what) {
    fflush(stdout);
    fprintf(stderr, "%s\n", Message(what).c_str());
    exit(1);
}
