/*
 * Output passes through a stdio stream on a temporary file and comes back in one of two ways: the
 * whole spool from its start, which also closes it, or a range by offset, which leaves it open for
 * more reads and writes. Range reads use pread beneath the stream, so they depend on a flush
 * first. Failures end the run through FailSpool, which words its message from errno and so has to
 * follow the failed call directly.
 */
#include "fasta/spoolfile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/fatal.h"

namespace {

std::string SpoolDir() {
    // An empty TMPDIR counts as unset; otherwise the spool's path would begin at the root
    // directory.
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

[[noreturn]] void FailSpool(const char* program, const char* what) {
    // Out of file descriptors is no fault of the folder: say which limit was reached.
    if (errno == EMFILE || errno == ENFILE)
        Fatal(program, "", 0, std::string(what) + " a temporary file: " +
                                  (errno == EMFILE ? "this process has as many files open as it may (ulimit -n)"
                                                   : "the system has as many files open as it may"));
    Fatal(program, SpoolDir(), 0, std::string(what) + " a temporary file: " + std::strerror(errno));
}

}  // namespace

std::FILE* OpenSpool(const char* program) {
    std::string path = SpoolDir() + "/wordscan-spool-XXXXXX";
    // mkstemp writes the name it chose over the Xs, so it needs a writable buffer that ends in a
    // null byte.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) FailSpool(program, "cannot create");
    // From here the open descriptor alone keeps the file alive, and closing it gives the space
    // back.
    unlink(name.data());
    std::FILE* f = fdopen(fd, "w+b");
    if (!f) FailSpool(program, "cannot open");
    return f;
}

void WriteSpool(const char* program, std::FILE* spool, const char* data, size_t n) {
    if (n > 0 && std::fwrite(data, 1, n, spool) != n) FailSpool(program, "cannot write");
}

void DrainSpool(const char* program, std::FILE* spool, OutputFile& out) {
    if (std::fflush(spool) != 0 || std::fseek(spool, 0, SEEK_SET) != 0) FailSpool(program, "cannot read back");
    std::vector<char> buf(size_t(1) << 20);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), spool)) > 0) WriteOutput(out, buf.data(), n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
    if (std::ferror(spool)) FailSpool(program, "cannot read back");
    std::fclose(spool);
}

namespace {

// What was written through the stream must reach the file before it is read back by offset.
void FlushForReading(const char* program, std::FILE* spool) {
    if (std::fflush(spool) != 0) FailSpool(program, "cannot write");
}

void PreadAll(const char* program, std::FILE* spool, uint64_t offset, char* data, size_t n) {
    const int fd = fileno(spool);
    while (n > 0) {
        const ssize_t got = pread(fd, data, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Zero bytes means the range runs past the end of the file. pread sets no errno for
            // that, so EIO gives FailSpool a reason to print.
            if (got == 0) errno = EIO;
            FailSpool(program, "cannot read back");
        }
        // pread may return less than was asked, so the loop goes on from where it stopped.
        data += got;
        offset += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
}

}  // namespace

void ReadSpoolAt(const char* program, std::FILE* spool, uint64_t offset, char* data, size_t n) {
    FlushForReading(program, spool);
    PreadAll(program, spool, offset, data, n);
}

void CopySpoolRange(const char* program, std::FILE* spool, uint64_t offset, uint64_t n, OutputFile& out) {
    FlushForReading(program, spool);
    // A range of 2.5 MiB goes in pieces of 1, 1 and 0.5 MiB; a range of 0 bytes reads nothing.
    std::vector<char> buf(static_cast<size_t>(std::min<uint64_t>(n, uint64_t(1) << 20)));
    while (n > 0) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(n, buf.size()));
        PreadAll(program, spool, offset, buf.data(), piece);
        WriteOutput(out, buf.data(), piece);
        offset += piece;
        n -= piece;
    }
}
