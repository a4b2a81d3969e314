/*
 * Writes output through a temporary file that takes the final name only once it is complete.
 * OpenOutput picks the destination and, for a regular or new file, records the temporary name in a
 * process-wide table; WriteOutput appends to the stream; CommitOutput closes it, renames it and
 * frees its table entry. Entries still in use at exit or on a handled signal are unlinked, so a
 * file not committed by then is dropped.
 */
#include "src/outputfile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "src/fatal.h"

namespace {

// Temporary files not yet renamed. Fixed storage, so that a signal handler can read it.
constexpr int kSlots = 8;
constexpr size_t kPathMax = 4096;
char pendingTemp[kSlots][kPathMax];
volatile sig_atomic_t pendingUsed[kSlots];
bool cleanupInstalled = false;

void RemovePending() {
    for (int i = 0; i < kSlots; i++) {
        if (pendingUsed[i]) {
            unlink(pendingTemp[i]);
            pendingUsed[i] = 0;
        }
    }
}

// Restoring the default action and raising the signal again ends the process by that signal, so
// its parent sees the true cause rather than a normal exit.
extern "C" void RemovePendingOnSignal(int sig) {
    RemovePending();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void InstallCleanup() {
    if (cleanupInstalled) return;
    cleanupInstalled = true;
    std::atexit(RemovePending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, RemovePendingOnSignal);
}

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

void OpenOutput(OutputFile& o, const char* program, const std::string& path) {
    o.program = program;
    o.path = path;
    if (path == "-") {
        o.shown = "stdout";
        o.f = stdout;
        return;
    }
    o.shown = path;
    std::string target = path;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Write through a link to its file, rather than replacing the link.
        if (char* real = realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    bool exists = stat(target.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) Fatal(program, path, 0, "cannot create: Is a directory");
        if (!S_ISREG(st.st_mode)) {
            // A device or pipe (/dev/null, a FIFO) is written in place: renaming a file onto
            // it would replace it.
            o.f = std::fopen(target.c_str(), "wb");
            if (!o.f) Fatal(program, path, 0, ErrnoText("cannot open"));
            return;
        }
    }
    o.path = target;
    InstallCleanup();
    // Takes the first free entry; the slot ends equal to kSlots when all 8 are in use.
    for (o.slot = 0; o.slot < kSlots && pendingUsed[o.slot]; o.slot++) {
    }
    std::string temp = target + ".tmp.XXXXXX";
    if (o.slot == kSlots) Fatal(program, path, 0, "cannot create: too many output files at once");
    // The terminating NUL must fit as well: 4095 characters are the longest name an entry holds.
    if (temp.size() >= kPathMax) Fatal(program, path, 0, "cannot create: File name too long");
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) Fatal(program, path, 0, ErrnoText("cannot create"));
    o.tempPath = name.data();
    // The name is copied before the flag is set, so the signal handler never unlinks a
    // half-written name.
    std::memcpy(pendingTemp[o.slot], name.data(), name.size());
    pendingUsed[o.slot] = 1;
    // mkstemp makes the file private; give it the permissions of the file it replaces, or
    // of a file made by fopen.
    mode_t mask = umask(0);
    umask(mask);
    // For a new file, a umask of 022 gives 0644.
    fchmod(fd, exists ? st.st_mode & 07777 : 0666 & ~mask);
    o.f = fdopen(fd, "wb");
    if (!o.f) Fatal(program, path, 0, ErrnoText("cannot create"));
}

void WriteOutput(OutputFile& o, const char* data, size_t n) {
    if (n > 0 && std::fwrite(data, 1, n, o.f) != n) Fatal(o.program, o.shown, 0, ErrnoText("cannot write"));
}

void CommitOutput(OutputFile& o) {
    if (std::fflush(o.f) != 0 || std::ferror(o.f)) Fatal(o.program, o.shown, 0, ErrnoText("cannot write"));
    if (o.f == stdout) return;
    std::FILE* f = o.f;
    // Cleared first because the stream is unusable after fclose, even a failed one.
    o.f = nullptr;
    if (std::fclose(f) != 0) Fatal(o.program, o.shown, 0, ErrnoText("cannot write"));
    // Devices and pipes have no temporary file, so closing them finishes the job.
    if (o.tempPath.empty()) return;
    if (std::rename(o.tempPath.c_str(), o.path.c_str()) != 0) {
        Fatal(o.program, o.shown, 0, ErrnoText("cannot rename the finished file"));
    }
    // Released only after the rename; until then an early end still removes the temporary file.
    pendingUsed[o.slot] = 0;
    o.slot = -1;
    o.tempPath.clear();
}
