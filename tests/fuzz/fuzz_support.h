// What every fuzz target shares: fatal messages that throw instead of ending the process,
// scratch files for readers that take a path, and the check that aborts on a mismatch.
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H
#define TESTS_FUZZ_FUZZ_SUPPORT_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/fatal.h"

// Thrown by Fatal once InstallThrowingFatal ran: the reader refused its input with this
// message. libFuzzer counts an exit as a failure, so refusals must come back as exceptions.
struct FatalRefusal {
    std::string message;
};

[[noreturn]] inline void ThrowFatalRefusal(const std::string& message) { throw FatalRefusal{message}; }

inline void InstallThrowingFatal() { SetFatalHandler(ThrowFatalRefusal); }

// A mismatch between two readers, or a broken property: print what differs and abort, so that
// libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(cond, what)                                                              \
    do {                                                                                    \
        if (!(cond)) {                                                                      \
            std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n  %s\n", __FILE__,       \
                         __LINE__, #cond, std::string(what).c_str());                       \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

// Scratch files go when the process ends normally (libFuzzer ends a bounded run with exit()).
struct ScratchFiles {
    std::vector<std::string> paths;
    ~ScratchFiles() {
        for (const std::string& p : paths) std::remove(p.c_str());
    }
};

// A file of this process in the temporary directory, rewritten for every input; the name
// carries the process id so that targets run side by side never share one.
inline std::string ScratchPath(const char* tag) {
    static ScratchFiles files;
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_" + tag + "_" +
                       std::to_string(getpid());
    files.paths.push_back(path);
    return path;
}

inline void WriteScratch(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr, "cannot create " + path);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "short write " + path);
    FUZZ_CHECK(std::fclose(f) == 0, "cannot close " + path);
}

#endif
