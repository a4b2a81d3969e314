#include "src/linereader.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/messages.h"

static const size_t kBlock = 1 << 22;

// A mapped file that shrinks while it is read turns reads past its new end into SIGBUS: the
// run ends with a message naming the file instead of a crash.
namespace {
struct MappedFile {
    const char* begin = nullptr;
    size_t size = 0;
    char message[512] = {0};
};
MappedFile gMapped[8];

void OnBusError(int, siginfo_t* info, void*) {
    const char* at = (const char*)info->si_addr;
    for (const MappedFile& m : gMapped)
        if (m.begin && at >= m.begin && at < m.begin + m.size) {
            ssize_t ignored = write(2, m.message, strlen(m.message));
            (void)ignored;
            _exit(1);
        }
    signal(SIGBUS, SIG_DFL);
    raise(SIGBUS);
}

// Whether the file starts with the two bytes of a gzip member, or is one byte of them (a member
// cut short): then the gzip stream reads it.
bool StartsLikeGzip(int fd) {
    unsigned char magic[2];
    const ssize_t n = pread(fd, magic, 2, 0);
    return n >= 1 && magic[0] == 0x1f && (n == 1 || magic[1] == 0x8b);
}

// Maps the open file when it is a regular file that is not empty and not compressed; false
// otherwise. A page of zeros is mapped behind the file, so that every line, the last one
// without its newline too, ends in a newline or a NUL and has the parser's padding behind it.
bool MapFile(LineReader& r) {
    struct stat st;
    if (fstat(r.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
    if (StartsLikeGzip(r.fd)) return false;
    MappedFile* slot = nullptr;
    for (MappedFile& m : gMapped)
        if (m.begin == nullptr) slot = &m;
    if (slot == nullptr) return false;
    static const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t size = (size_t)st.st_size;
    const size_t span = (size + page - 1) / page * page + page;
    void* area = mmap(nullptr, span, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return false;
    void* p = mmap(area, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, r.fd, 0);
    if (p == MAP_FAILED) {
        munmap(area, span);
        return false;
    }
    madvise(p, size, MADV_SEQUENTIAL);
    slot->begin = (const char*)p;
    slot->size = span;
    snprintf(slot->message, sizeof slot->message, "%s\n",
             Message(r.name + ": cannot read: the file shrank while it was read").c_str());
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = OnBusError;
    sa.sa_flags = SA_SIGINFO;
    sigaction(SIGBUS, &sa, nullptr);
    r.map = (const char*)p;
    r.mapSize = size;
    r.mapSpan = span;
    r.pos = r.released = 0;
    return true;
}

// A fault of the input: ends the run, or is kept for the caller (keepFault). Returns false.
bool Refuse(LineReader& r, const std::string& what) {
    if (!r.keepFault) Fail(what);
    r.fault = what;
    r.eof = true;
    return false;
}

// Reads the next block once the one before is used up; false at the end of the input or at a
// fault kept for the caller.
bool Refill(LineReader& r) {
    if (r.eof) return false;
    const long n = ReadGzipStream(r.gz, r.buf.data(), r.buf.size());
    if (n < 0) return Refuse(r, r.name + ": " + r.gz.fault);
    if (n == 0) {
        r.eof = true;
        return false;
    }
    r.start = 0;
    r.end = (size_t)n;
    return true;
}

bool RefuseTooLong(LineReader& r) { return Refuse(r, r.name + ":" + std::to_string(r.lineno + 1) + ": line too long"); }

}  // namespace

std::string TableName(const char* path) { return strcmp(path, "-") == 0 ? "stdin" : path; }

void OpenLineReader(LineReader& r, const char* path) {
    r.name = TableName(path);
    const bool standardInput = strcmp(path, "-") == 0;
    r.fd = standardInput ? dup(STDIN_FILENO) : open(path, O_RDONLY | O_CLOEXEC);
    if (r.fd < 0) Fail(r.name + ": cannot open: " + strerror(errno));
    r.lineno = 0;
    r.map = nullptr;
    r.start = r.end = 0;
    r.eof = false;
    r.fault.clear();
    // Standard input is read as it comes, whatever it is.
    if (!standardInput && MapFile(r)) return;
    const int fd = r.fd;
    r.fd = -1;  // the gzip stream owns it now
    if (!OpenGzipStream(r.gz, fd)) Refuse(r, r.name + ": " + r.gz.fault);
    r.buf.resize(kBlock);
}

void CloseLineReader(LineReader& r) {
    if (r.map) {
        for (MappedFile& m : gMapped)
            if (m.begin == r.map) m.begin = nullptr;
        munmap((void*)r.map, r.mapSpan);
        r.map = nullptr;
    }
    CloseGzipStream(r.gz);
    if (r.fd >= 0) close(r.fd);
    r.fd = -1;
    std::vector<char>().swap(r.buf);
}

void ReleaseLinesBefore(LineReader& r, const char* p) {
    if (r.map == nullptr || p < r.map || p > r.map + r.mapSize) return;
    static const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t upTo = (size_t)(p - r.map) / page * page;
    if (upTo <= r.released) return;
    madvise((void*)(r.map + r.released), upTo - r.released, MADV_DONTNEED);
    r.released = upTo;
}

bool NextLine(LineReader& r, std::vector<char>& copies, TableLine* line) {
    if (!r.fault.empty()) return false;
    if (r.map) {
        if (r.pos >= r.mapSize) return false;
        const char* base = r.map + r.pos;
        const size_t rest = r.mapSize - r.pos;
        const void* nl = memchr(base, '\n', rest < kMaxLineBytes + 1 ? rest : kMaxLineBytes + 1);
        if (nl == nullptr && rest > kMaxLineBytes) return RefuseTooLong(r);
        line->b = base;
        line->e = nl ? (const char*)nl + 1 : r.map + r.mapSize;
        line->copied = false;
        r.pos = (size_t)(line->e - r.map);
        ++r.lineno;
        return true;
    }
    // The line goes straight into the caller's buffer, piece by piece: it is held once.
    const size_t at = copies.size();
    bool any = false;
    for (;;) {
        if (r.start == r.end && !Refill(r)) break;
        const char* p = r.buf.data() + r.start;
        const size_t avail = r.end - r.start;
        const char* nl = (const char*)memchr(p, '\n', avail);
        const size_t n = nl ? (size_t)(nl - p) + 1 : avail;
        if (copies.size() - at + n - (nl ? 1 : 0) > kMaxLineBytes) {
            copies.resize(at);
            return RefuseTooLong(r);
        }
        copies.insert(copies.end(), p, p + n);
        r.start += n;
        any = true;
        if (nl) break;
    }
    // A line that a fault cut short is not handed out.
    if (!r.fault.empty()) {
        copies.resize(at);
        return false;
    }
    if (!any) return false;
    const size_t size = copies.size() - at;
    copies.push_back('\0');
    line->b = copies.data() + at;
    line->e = line->b + size;
    line->copied = true;
    line->at = at;
    ++r.lineno;
    return true;
}

bool NextBlock(LineReader& r, const char** data, size_t* size) {
    if (r.map) {
        if (r.pos >= r.mapSize) return false;
        ReleaseLinesBefore(r, r.map + r.pos);
        const size_t n = r.mapSize - r.pos < kBlock ? r.mapSize - r.pos : kBlock;
        *data = r.map + r.pos;
        *size = n;
        r.pos += n;
        return true;
    }
    if (r.start == r.end && !Refill(r)) return false;
    *data = r.buf.data() + r.start;
    *size = r.end - r.start;
    r.start = r.end;
    return true;
}
