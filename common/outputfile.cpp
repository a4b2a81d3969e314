#include "common/outputfile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "common/bgzfstream.h"
#include "common/fatal.h"
#include "common/outputpath.h"

namespace {

// Temporary files not yet renamed. Fixed storage, so that a signal handler can read it.
constexpr int kSlots = 1024;  // --bigwig and --split-tracks hold a file per query
constexpr size_t kPathMax = 4096;
char pendingTemp[kSlots][kPathMax];
volatile sig_atomic_t pendingUsed[kSlots];
bool cleanupInstalled = false;
// Running, committing (from the first rename to the end: signals are held), or ending by a
// signal (a handler is removing the temporary files). A handler in another thread and the
// commit cannot both go ahead.
enum : int { kRunning, kCommitting, kEndingBySignal };
std::atomic<int> phase{kRunning};
// Every signal whose default action ends the process, but for the faults of the program
// itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP), which belong to the sanitizers, the
// debugger and the mapped-table reader.
const int kSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGABRT, SIGPIPE, SIGALRM,
                        SIGTERM, SIGUSR1, SIGUSR2,   SIGXCPU, SIGXFSZ, SIGVTALRM,
                        SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
                        SIGSTKFLT,
#endif
#ifdef SIGPWR
                        SIGPWR,
#endif
};

// The signals above and every real-time signal.
sigset_t CleanupSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    return set;
}

extern "C" void RemovePendingAtExit() { RemovePendingOutputs(); }

extern "C" void RemovePendingOnSignal(int sig) {
    int expected = kRunning;
    // Once the renames have begun the run goes on to its end: a signal that reaches a thread
    // other than the committing one is dropped.
    if (!phase.compare_exchange_strong(expected, kEndingBySignal) && expected == kCommitting) return;
    RemovePendingOutputs();
    // The default action now ends the run, so its status still shows the signal.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void InstallCleanup() {
    if (cleanupInstalled) return;
    cleanupInstalled = true;
    std::atexit(RemovePendingAtExit);
    const sigset_t set = CleanupSignals();
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&set, sig) != 1) continue;
        // Only where the default action stands: a signal ignored from the start stays
        // ignored, and a handler set before (a sanitizer's, a profiler's) stays in place.
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
            old.sa_handler != SIG_DFL)
            continue;
        std::signal(sig, RemovePendingOnSignal);
    }
}

// Called before the first rename: holds every catchable signal in this thread for the rest of
// the run. A signal that came before and waits is let through first, so that it ends the run
// with nothing replaced. Every other thread of a program has ended by its commit but those
// that read input; a signal that reaches one of them now is dropped by the handler.
void HoldSignalsForCommit() {
    if (phase.load() == kCommitting) return;
    sigset_t all, old, waiting;
    sigfillset(&all);
    // The program's own faults are not held: blocked, they would end it without a report.
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP}) sigdelset(&all, sig);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    if (sigpending(&waiting) == 0) {
        bool any = false;
        for (int sig = 1; sig < NSIG; ++sig)
            any = any || (sigismember(&waiting, sig) == 1 && sigismember(&old, sig) != 1);
        if (any) {
            pthread_sigmask(SIG_SETMASK, &old, nullptr);  // delivered here
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
        }
    }
    int expected = kRunning;
    if (!phase.compare_exchange_strong(expected, kCommitting))
        for (;;) pause();  // a handler in another thread is ending the run by its signal
}

std::string Reason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// Records a failure for the caller; returns false.
bool Failed(OutputFile& o, int error, std::string failure) {
    o.error = error;
    o.failure = std::move(failure);
    return false;
}

bool Failed(OutputFile& o, const char* what, int error) {
    return Failed(o, error, Reason(what, error));
}

}  // namespace

void RemovePendingOutputs() {
    for (int i = 0; i < kSlots; i++) {
        if (pendingUsed[i]) {
            pendingUsed[i] = 0;
            unlink(pendingTemp[i]);
        }
    }
}

bool TryCreateOutput(OutputFile& o, const std::string& path) {
    DiscardOutput(o);
    o.path = path;
    o.shown = path;
    o.error = 0;
    o.failure.clear();
    InstallCleanup();
    int slot = 0;
    while (slot < kSlots && pendingUsed[slot]) slot++;
    if (slot == kSlots) return Failed(o, EMFILE, "cannot create: too many output files at once");
    std::string temp = path + ".tmp.XXXXXX";
    if (temp.size() >= kPathMax) return Failed(o, "cannot create", ENAMETOOLONG);
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    // The signals wait while the name is registered for the clean-up.
    const sigset_t block = CleanupSignals();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &block, &old);
    int fd = mkstemp(name.data());
    int error = errno;
    if (fd >= 0) {
        std::memcpy(pendingTemp[slot], name.data(), name.size());
        pendingUsed[slot] = 1;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0) return Failed(o, "cannot create", error);
    o.slot = slot;
    o.tempPath = name.data();
    // mkstemp makes the file private; give it the permissions of a file made by fopen.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    o.f = fdopen(fd, "wb");
    if (!o.f) {
        error = errno;
        close(fd);
        DiscardOutput(o);
        return Failed(o, "cannot create", error);
    }
    return true;
}

namespace {

// Writes the output through descriptor fd (-1: the failure in errno), which it then owns.
bool WriteThrough(OutputFile& o, int fd, const char* what) {
    if (fd >= 0) o.f = fdopen(fd, "wb");
    if (fd >= 0 && o.f) return true;
    const int error = errno;
    if (fd >= 0) close(fd);
    return Failed(o, what, error);
}

// A standard stream written through its own descriptor: a copy of it, so that closing the
// output leaves the stream open; standard output itself through stdout, whose buffer other
// writers share.
bool OpenStandardStream(OutputFile& o, int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return Failed(o, "cannot write", errno);
    if (fd == STDOUT_FILENO) {
        o.f = stdout;
        return true;
    }
    return WriteThrough(o, fcntl(fd, F_DUPFD_CLOEXEC, 3), "cannot write");
}

// A device, pipe or socket that exists: written in place, since renaming a file onto it
// would replace it. A pipe waits here for its reader, as any writer of a pipe does.
bool OpenInPlace(OutputFile& o, const std::string& target, const struct stat& st) {
    int fd = -1;
    if (S_ISSOCK(st.st_mode)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (target.size() >= sizeof addr.sun_path) return Failed(o, "cannot open", ENAMETOOLONG);
        std::memcpy(addr.sun_path, target.c_str(), target.size() + 1);
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            const int error = errno;
            close(fd);
            fd = -1;
            errno = error;
        }
    } else {
        fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    return WriteThrough(o, fd, "cannot open");
}

}  // namespace

namespace {

// A name as the file, device or stream it names, written as it is.
bool OpenUncompressed(OutputFile& o, const std::string& path) {
    DiscardOutput(o);
    o.error = 0;
    o.failure.clear();
    o.path = path;
    o.shown = path == "-" ? "standard output" : path;
    const int fd = StandardStreamOf(path);
    if (fd >= 0) return OpenStandardStream(o, fd);
    // Through a link to its file, rather than replacing the link.
    const std::string target = FollowLinks(path);
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return Failed(o, "cannot create", ELOOP);
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Failed(o, EISDIR, "cannot create: Is a directory");
    if (exists && !S_ISREG(st.st_mode)) {
        o.path = target;
        return OpenInPlace(o, target, st);
    }
    if (!TryCreateOutput(o, target)) return false;
    o.shown = path;
    // A file named on the command line keeps the permissions of the file it replaces.
    if (exists) fchmod(fileno(o.f), st.st_mode & 07777);
    return true;
}

}  // namespace

bool TryOpenOutput(OutputFile& o, const std::string& path) {
    if (!OpenUncompressed(o, path)) return false;
    if (!o.gzipByName || !NamesGzip(path) || o.f == stdout) return true;
    std::FILE* gz = OpenBgzfStream(o.f);
    if (!gz) {
        const int error = errno ? errno : ENOMEM;
        DiscardOutput(o);
        return Failed(o, "cannot compress", error);
    }
    o.f = gz;
    return true;
}

void OpenOutput(OutputFile& o, const char* program, const std::string& path) {
    o.program = program;
    if (!TryOpenOutput(o, path)) Fatal(program, path, 0, o.failure);
}

bool WritesToNullDevice(const OutputFile& o) {
    struct stat out, null;
    const int fd = o.f ? fileno(o.f) : -1;  // -1 for a compressing stream
    return fd >= 0 && fstat(fd, &out) == 0 && S_ISCHR(out.st_mode) && stat("/dev/null", &null) == 0 &&
           S_ISCHR(null.st_mode) && out.st_rdev == null.st_rdev;
}

void WriteOutput(OutputFile& o, const char* data, size_t n) {
    if (n > 0 && std::fwrite(data, 1, n, o.f) != n)
        Fatal(o.program, o.shown, 0, Reason("cannot write", errno));
}

void FlushOutput(OutputFile& o) {
    errno = 0;
    if (std::fflush(o.f) != 0 || std::ferror(o.f))
        Fatal(o.program, o.shown, 0, Reason("cannot write", errno ? errno : EIO));
}

bool TryCommitOutput(OutputFile& o) {
    if (!o.f) return Failed(o, "cannot write", EBADF);
    bool ok = std::fflush(o.f) == 0 && !std::ferror(o.f);
    if (!ok) Failed(o, "cannot write", errno ? errno : EIO);
    if (o.f == stdout) return ok;
    std::FILE* f = o.f;
    o.f = nullptr;
    if (std::fclose(f) != 0 && ok) ok = Failed(o, "cannot write", errno);
    if (ok && !o.tempPath.empty()) {
        HoldSignalsForCommit();
        if (std::rename(o.tempPath.c_str(), o.path.c_str()) != 0)
            ok = Failed(o, "cannot rename the finished file", errno);
    }
    if (!ok) {
        DiscardOutput(o);
        return false;
    }
    if (o.slot >= 0) pendingUsed[o.slot] = 0;
    o.slot = -1;
    o.tempPath.clear();
    return true;
}

void CommitOutput(OutputFile& o) {
    if (!TryCommitOutput(o)) Fatal(o.program, o.shown, 0, o.failure);
}

void DiscardOutput(OutputFile& o) {
    if (o.f && o.f != stdout) std::fclose(o.f);
    o.f = nullptr;
    if (o.slot >= 0) {
        pendingUsed[o.slot] = 0;
        unlink(o.tempPath.c_str());
        o.slot = -1;
    }
    o.tempPath.clear();
}
