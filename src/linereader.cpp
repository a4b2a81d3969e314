#include "src/linereader.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/messages.h"
#include "src/rowparse.h"

static const size_t kBlock = 1 << 22;

// A mapped file that shrinks while it is read turns reads past its new end into SIGBUS: the
// run ends with a message naming the file instead of a crash.
namespace {
struct MappedFile {
    const char* begin = nullptr;
    size_t size = 0;
    char message[512] = {0};
};
MappedFile gMapped[4];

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

// Maps the open file when it is a regular file that is not empty; false otherwise.
bool MapFile(LineReader& r) {
    struct stat st;
    if (fstat(fileno(r.f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
    MappedFile* slot = nullptr;
    for (MappedFile& m : gMapped)
        if (m.begin == nullptr) slot = &m;
    if (slot == nullptr) return false;
    void* p = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fileno(r.f), 0);
    if (p == MAP_FAILED) return false;
    madvise(p, (size_t)st.st_size, MADV_SEQUENTIAL);
    slot->begin = (const char*)p;
    slot->size = (size_t)st.st_size;
    snprintf(slot->message, sizeof slot->message, "%s\n",
             Message(r.name + ": cannot read: the file shrank while it was read").c_str());
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = OnBusError;
    sa.sa_flags = SA_SIGINFO;
    sigaction(SIGBUS, &sa, nullptr);
    r.map = (const char*)p;
    r.mapSize = (size_t)st.st_size;
    r.pos = r.released = 0;
    return true;
}
}  // namespace

void OpenLineReader(LineReader& r, const char* path) {
    r.f = fopen(path, "rb");
    if (r.f == nullptr) Fail(std::string(path) + ": cannot open: " + strerror(errno));
    r.name = path;
    r.start = r.end = 0;
    r.eof = false;
    r.lineno = 0;
    r.map = nullptr;
    if (!MapFile(r)) r.buf.resize(kBlock);
}

void CloseLineReader(LineReader& r) {
    if (r.map) {
        for (MappedFile& m : gMapped)
            if (m.begin == r.map) m.begin = nullptr;
        munmap((void*)r.map, r.mapSize);
        r.map = nullptr;
    }
    if (r.f) fclose(r.f);
    r.f = nullptr;
    std::vector<char>().swap(r.buf);
}

bool LineStays(const LineReader& r, const char* e) {
    return r.map != nullptr && e[-1] == '\n' && (size_t)(e - r.map) + kRowPadding <= r.mapSize;
}

void ReleaseLinesBefore(LineReader& r, const char* p) {
    if (r.map == nullptr || p < r.map || p > r.map + r.mapSize) return;
    static const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t upTo = (size_t)(p - r.map) / page * page;
    if (upTo <= r.released) return;
    madvise((void*)(r.map + r.released), upTo - r.released, MADV_DONTNEED);
    r.released = upTo;
}

bool NextLine(LineReader& r, const char** b, const char** e) {
    if (r.map) {
        if (r.pos >= r.mapSize) return false;
        const char* base = r.map + r.pos;
        const void* nl = memchr(base, '\n', r.mapSize - r.pos);
        *b = base;
        *e = nl ? (const char*)nl + 1 : r.map + r.mapSize;
        r.pos = (size_t)(*e - r.map);
        ++r.lineno;
        return true;
    }
    size_t scanFrom = r.start;
    for (;;) {
        const char* base = r.buf.data();
        const void* nl = memchr(base + scanFrom, '\n', r.end - scanFrom);
        if (nl != nullptr) {
            *b = base + r.start;
            *e = (const char*)nl + 1;
            r.start = (size_t)(*e - base);
            ++r.lineno;
            return true;
        }
        if (r.eof) {
            if (r.start == r.end) return false;
            *b = base + r.start;
            *e = base + r.end;
            r.start = r.end;
            ++r.lineno;
            return true;
        }
        // Keep the partial line, make room behind it and read on.
        const size_t have = r.end - r.start;
        if (r.start > 0) {
            memmove(r.buf.data(), r.buf.data() + r.start, have);
            r.start = 0;
            r.end = have;
        }
        if (r.buf.size() - r.end < kBlock / 2) r.buf.resize(r.buf.size() * 2);
        scanFrom = r.end;
        const size_t got = fread(r.buf.data() + r.end, 1, r.buf.size() - r.end, r.f);
        if (got == 0) {
            if (ferror(r.f)) Fail(r.name + ": cannot read: " + strerror(errno));
            r.eof = true;
        }
        r.end += got;
    }
}
