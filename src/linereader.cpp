#include "src/linereader.h"

#include <cerrno>
#include <cstring>

#include "src/messages.h"

static const size_t kBlock = 1 << 22;

void OpenLineReader(LineReader& r, const char* path) {
    r.f = fopen(path, "rb");
    if (r.f == nullptr) Fail(std::string(path) + ": cannot open: " + strerror(errno));
    r.name = path;
    r.buf.resize(kBlock);
    r.start = r.end = 0;
    r.eof = false;
    r.lineno = 0;
}

void CloseLineReader(LineReader& r) {
    if (r.f) fclose(r.f);
    r.f = nullptr;
    std::vector<char>().swap(r.buf);
}

bool NextLine(LineReader& r, const char** b, const char** e) {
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
