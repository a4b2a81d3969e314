#include "common/standardstreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/messages.h"
#include "common/outputpath.h"

void GuardStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() returns the lowest free number, which is fd itself.
        const int got = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (got >= 0 && got != fd) close(got);
    }
}

void ReportStandardOutputFailure(int error) {
    std::fprintf(stderr, "%s\n",
                 MessageAt("standard output", 0, std::string("cannot write: ") + std::strerror(error)).c_str());
}

void FailIfStandardOutputBroken() {
    // A write that failed earlier left its errno behind, unless a later call changed it.
    const bool failedBefore = std::ferror(stdout);
    const int earlier = errno;
    errno = 0;
    if (std::fflush(stdout) == 0 && !failedBefore) return;
    // A failure that left no errno behind: EIO stands for it.
    ReportStandardOutputFailure(errno ? errno : failedBefore && earlier ? earlier : EIO);
    std::exit(1);
}

std::string MoveConsoleOffStandardOutput(const std::string& output) {
    if (StandardStreamOf(output) != STDOUT_FILENO) return output;
    std::fflush(stdout);
    const int data = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (data < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return output;
    return "/dev/fd/" + std::to_string(data);
}
