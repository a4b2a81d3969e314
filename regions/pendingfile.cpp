// Output files written under a temporary name and renamed at success.
#include "regions/pendingfile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// The pending temporary file of the process, for the clean-up at exit and on signals.
char g_tempPath[4096];
// Nonzero tells the exit hook and the signal handler that g_tempPath names a file to remove; it is
// set only once the whole name has been copied.
volatile sig_atomic_t g_pending = 0;
bool g_cleanupInstalled = false;
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void RemovePending() {
    // Clearing the flag first makes a repeated call, such as the exit hook after a discard, do
    // nothing.
    if (g_pending) {
        g_pending = 0;
        unlink(g_tempPath);
    }
}

void OnFatalSignal(int sig) {
    RemovePending();
    // With the default action back in place, the raised signal ends the process as if it had never
    // been caught, so a parent sees the real cause.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void InstallCleanup() {
    if (g_cleanupInstalled) return;
    g_cleanupInstalled = true;
    std::atexit(RemovePending);
    for (int sig : kSignals) {
        struct sigaction old;
        // A signal that was already ignored at start, as SIGHUP is under nohup, stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        std::signal(sig, OnFatalSignal);
    }
}

}  // namespace

bool CreatePendingFile(const std::string& finalName, PendingFile& file) {
    // g_tempPath has room for one name, so a file still pending in this object is closed and
    // removed first.
    DiscardPendingFile(file);
    file.finalName = finalName;
    file.error = 0;
    std::vector<char> name(finalName.begin(), finalName.end());
    for (const char* p = ".tmp.XXXXXX"; *p; ++p) name.push_back(*p);
    name.push_back('\0');
    // The size includes the 11-byte suffix and the NUL, so a finalName of up to 4084 bytes fits
    // into the 4096.
    if (name.size() > sizeof g_tempPath) {
        file.error = ENAMETOOLONG;
        return false;
    }
    InstallCleanup();
    // The signals wait while the name is registered for the clean-up.
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : kSignals) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &old);
    const int fd = mkstemp(name.data());
    // errno is saved here, before later calls can change it.
    file.error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        std::memcpy(g_tempPath, name.data(), name.size());
        g_pending = 1;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0) return false;
    file.tempName = name.data();
    // mkstemp makes the file private (0600); give it the mode a newly created file would get.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so the old one goes straight back; a mask of 022
    // gives the file mode 0644.
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0 || !(file.stream = fdopen(fd, "w"))) {
        file.error = errno;
        close(fd);
        RemovePending();
        file.tempName.clear();
        return false;
    }
    return true;
}

bool CommitPendingFile(PendingFile& file) {
    if (!file.stream) return false;
    // ferror catches a write that failed earlier, which a successful fflush would not report.
    bool ok = std::fflush(file.stream) == 0 && !std::ferror(file.stream);
    if (!ok) file.error = errno ? errno : EIO;
    // The stream is closed even after a failed flush, but then the first error is the one kept.
    if (std::fclose(file.stream) != 0 && ok) {
        ok = false;
        file.error = errno;
    }
    file.stream = nullptr;
    if (ok && std::rename(file.tempName.c_str(), file.finalName.c_str()) != 0) {
        ok = false;
        file.error = errno;
    }
    if (ok)
        g_pending = 0;
    else
        RemovePending();
    file.tempName.clear();
    return ok;
}

void DiscardPendingFile(PendingFile& file) {
    if (file.stream) {
        std::fclose(file.stream);
        file.stream = nullptr;
    }
    if (!file.tempName.empty()) {
        RemovePending();
        file.tempName.clear();
    }
}
