#include "common/outputfile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/fatal.h"

namespace {

// Temporary files not yet renamed. Fixed storage, so that a signal handler can read it.
constexpr int kSlots = 1024;  // --bigwig and --split-tracks hold a file per query
constexpr size_t kPathMax = 4096;
char pendingTemp[kSlots][kPathMax];
volatile sig_atomic_t pendingUsed[kSlots];
bool cleanupInstalled = false;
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

void OpenOutput(OutputFile& o, const char* program, const std::string& path) {
    o.program = program;
    if (path == "-") {
        o.path = path;
        o.shown = "standard output";
        o.f = stdout;
        return;
    }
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
            o.path = target;
            o.shown = path;
            o.f = std::fopen(target.c_str(), "wb");
            if (!o.f) Fatal(program, path, 0, Reason("cannot open", errno));
            return;
        }
    }
    if (!TryCreateOutput(o, target)) Fatal(program, path, 0, o.failure);
    o.shown = path;
    // A file named on the command line keeps the permissions of the file it replaces.
    if (exists) fchmod(fileno(o.f), st.st_mode & 07777);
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
    if (ok && !o.tempPath.empty() && std::rename(o.tempPath.c_str(), o.path.c_str()) != 0) {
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

const char kOutputOverInput[] = "output would overwrite an input";

namespace {

bool StatOf(const std::string& path, struct stat& st) {
    if (path == "-") return fstat(STDIN_FILENO, &st) == 0;
    return stat(path.c_str(), &st) == 0;
}

bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where a name that may not exist yet would be created: its link followed, its directory
// resolved. Empty when the directory cannot be resolved.
std::string WherePathLeads(const std::string& path) {
    if (char* real = realpath(path.c_str(), nullptr)) {
        std::string r = real;
        std::free(real);
        return r;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    char* real = realpath(dir.c_str(), nullptr);
    if (!real) return "";
    std::string r = std::string(real) + "/" + base;
    std::free(real);
    return r;
}

}  // namespace

bool OutputIsAnInput(const std::string& output, const std::vector<std::string>& inputs) {
    if (output == "-") return false;
    for (const std::string& in : inputs)
        if (in == output) return true;
    struct stat out;
    if (stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) return false;
    for (const std::string& in : inputs) {
        struct stat st;
        if (StatOf(in, st) && SameInode(st, out)) return true;
    }
    return false;
}

void RefuseOutputsOverInputs(const char* program, const std::vector<std::string>& outputs,
                             const std::vector<std::string>& inputs) {
    for (const std::string& out : outputs)
        if (OutputIsAnInput(out, inputs)) Fatal(program, out, 0, kOutputOverInput);
}

bool SameOutputFile(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") return a == b;
    struct stat sa, sb;
    const bool ea = stat(a.c_str(), &sa) == 0, eb = stat(b.c_str(), &sb) == 0;
    // A device or pipe is written in place by each output: /dev/null twice loses nothing.
    if (ea && eb) return S_ISREG(sa.st_mode) && SameInode(sa, sb);
    if (ea != eb) return false;
    if (a == b) return true;
    const std::string wa = WherePathLeads(a);
    return !wa.empty() && wa == WherePathLeads(b);
}
