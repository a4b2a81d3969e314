// Messages of the region tools that have no fixed text.
#include "regions/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::string g_program = "regions";
}

void SetProgramName(const std::string& name) { g_program = name; }

std::string Problem(const std::string& what) { return g_program + ": " + what + "\n"; }

std::string Problem(const std::string& file, const std::string& what) {
    return g_program + ": " + file + ": " + what + "\n";
}

std::string Problem(const std::string& file, long line, const std::string& what) {
    return g_program + ": " + file + ":" + std::to_string(line) + ": " + what + "\n";
}

void Fail(const std::string& message) {
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::exit(1);
}

void FailIfStandardOutputBroken() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
    const std::string msg =
        Problem("standard output", std::string("write error: ") + std::strerror(errno ? errno : EIO));
    std::fputs(msg.c_str(), stderr);
    std::exit(1);
}
