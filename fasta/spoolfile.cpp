#include "fasta/spoolfile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/fatal.h"

namespace {

std::string SpoolDir() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

[[noreturn]] void FailSpool(const char* program, const char* what) {
    Fatal(program, SpoolDir(), 0, std::string(what) + " a temporary file: " + std::strerror(errno));
}

}  // namespace

std::FILE* OpenSpool(const char* program) {
    std::string path = SpoolDir() + "/wordscan-spool-XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) FailSpool(program, "cannot create");
    unlink(name.data());
    std::FILE* f = fdopen(fd, "w+b");
    if (!f) FailSpool(program, "cannot open");
    return f;
}

void WriteSpool(const char* program, std::FILE* spool, const char* data, size_t n) {
    if (n > 0 && std::fwrite(data, 1, n, spool) != n) FailSpool(program, "cannot write");
}

void ReadSpoolAt(const char* program, std::FILE* spool, uint64_t offset, char* data, size_t n) {
    if (std::fflush(spool) != 0 || fseeko(spool, (off_t)offset, SEEK_SET) != 0 ||
        std::fread(data, 1, n, spool) != n)
        FailSpool(program, "cannot read back");
}

void DrainSpool(const char* program, std::FILE* spool, OutputFile& out) {
    if (std::fflush(spool) != 0 || std::fseek(spool, 0, SEEK_SET) != 0) FailSpool(program, "cannot read back");
    std::vector<char> buf(size_t(1) << 20);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), spool)) > 0) WriteOutput(out, buf.data(), n);
    if (std::ferror(spool)) FailSpool(program, "cannot read back");
    std::fclose(spool);
}
