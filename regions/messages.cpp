// Messages of the region tools that have no fixed text.
#include "regions/messages.h"

#include <cstdio>
#include <cstdlib>

#include "common/fatal.h"
#include "common/messages.h"
#include "regions/console.h"

std::string Problem(const std::string& what) { return Message(what) + "\n"; }

// A file named on the command line shows even when the name is empty.
std::string Problem(const std::string& file, const std::string& what) {
    return FatalMessageNamingFile(ProgramName(), file, 0, what) + "\n";
}

std::string Problem(const std::string& file, long line, const std::string& what) {
    return FatalMessageNamingFile(ProgramName(), file, static_cast<uint64_t>(line), what) + "\n";
}

std::string CountOf(uint64_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void FailOnStandardOutput(const std::string& message) {
    std::fwrite(message.data(), 1, message.size(), Console());
    std::exit(1);
}
