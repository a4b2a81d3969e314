#include "fasta/fasta.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "common/fatal.h"

namespace {

// White space other than the newline: line layout, never part of a name or a sequence.
struct BlankTable {
    bool is[256] = {};
    BlankTable() {
        for (unsigned char c : {' ', '\t', '\r', '\v', '\f'}) is[c] = true;
    }
};
const BlankTable kBlank;

void FailRead(FastaReader& r) {
    int err = Z_OK;
    const char* msg = gzerror(r.in, &err);
    if (err == Z_ERRNO) Fatal(r.program, r.shown, 0, std::string("cannot read: ") + std::strerror(errno));
    if (err == Z_BUF_ERROR) Fatal(r.program, r.shown, 0, "compressed input ends too early");
    Fatal(r.program, r.shown, 0, std::string("corrupt compressed input (") + msg + ")");
}

// Fills the buffer once pos has reached end; false at the end of the input.
bool Refill(FastaReader& r) {
    if (r.eof) return false;
    int n = gzread(r.in, r.buf.data(), static_cast<unsigned>(r.buf.size()));
    if (n < 0) FailRead(r);
    if (n == 0) {
        // zlib reports a truncated stream only through its error state, not through gzread.
        int err = Z_OK;
        gzerror(r.in, &err);
        if (err != Z_OK) FailRead(r);
        r.eof = true;
        return false;
    }
    r.pos = 0;
    r.end = static_cast<size_t>(n);
    return true;
}

bool HaveByte(FastaReader& r) { return r.pos < r.end || Refill(r); }

// Hands the rest of the current line to `take(bytes, n)` in one or more pieces, then steps
// over its newline.
template <class Take>
void TakeLine(FastaReader& r, Take take) {
    while (HaveByte(r)) {
        const char* p = r.buf.data() + r.pos;
        size_t avail = r.end - r.pos;
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', avail));
        size_t n = nl ? static_cast<size_t>(nl - p) : avail;
        take(p, n);
        r.pos += n;
        if (nl) {
            r.pos++;
            r.line++;
            return;
        }
    }
}

// Reads the header line at pos (which holds '>') and keeps its first word as the pending name.
void ReadHeader(FastaReader& r) {
    r.headerLine = r.line;
    r.pos++;
    r.header.clear();
    TakeLine(r, [&](const char* p, size_t n) { r.header.append(p, n); });
    size_t a = 0;
    while (a < r.header.size() && kBlank.is[static_cast<unsigned char>(r.header[a])]) a++;
    size_t b = a;
    while (b < r.header.size() && !kBlank.is[static_cast<unsigned char>(r.header[b])]) b++;
    if (a == b) Fatal(r.program, r.shown, r.headerLine, "header without a name");
    r.header = r.header.substr(a, b - a);
    // A table row or a track line would end at the NUL: the name could not be read back.
    if (r.header.find('\0') != std::string::npos)
        Fatal(r.program, r.shown, r.headerLine, "header name holds a NUL byte");
    r.pending = true;
}

// True when no byte of p[0..n) is at or below ' ', so the line holds no white space. Eight
// bytes at a time: a byte below 33 sets the high bit of its lane in (x - 0x21..21) & ~x.
bool NoByteAtOrBelowSpace(const char* p, size_t n) {
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    uint64_t hit = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, p + i, 8);
        hit |= (x - 33 * ones) & ~x & highs;
    }
    for (; i < n; i++) hit |= static_cast<unsigned char>(p[i]) <= ' ';
    return hit == 0;
}

// Appends the bytes of a sequence line without its white space. Most lines have none, or only
// the carriage return of a CRLF end, and are copied whole.
void AppendBases(std::string& seq, const char* p, size_t n) {
    size_t body = n > 0 && p[n - 1] == '\r' ? n - 1 : n;
    if (NoByteAtOrBelowSpace(p, body)) {
        seq.append(p, body);
        return;
    }
    size_t old = seq.size();
    seq.resize(old + n);
    char* out = &seq[old];
    size_t j = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        out[j] = static_cast<char>(c);
        j += !kBlank.is[c];
    }
    seq.resize(old + j);
}

}  // namespace

FastaReader::~FastaReader() {
    if (in) gzclose(in);
}

void OpenFasta(FastaReader& r, const char* program, const std::string& path, size_t bufferSize) {
    if (r.in) gzclose(r.in);
    r.program = program;
    r.shown = path == "-" ? "stdin" : path;
    errno = 0;
    if (path == "-") {
        int fd = dup(STDIN_FILENO);
        r.in = fd < 0 ? nullptr : gzdopen(fd, "rb");
        if (!r.in && fd >= 0) close(fd);
    } else {
        r.in = gzopen(path.c_str(), "rb");
    }
    if (!r.in) {
        Fatal(program, r.shown, 0,
              std::string("cannot open: ") + (errno ? std::strerror(errno) : "out of memory"));
    }
    gzbuffer(r.in, 1 << 18);
    r.buf.assign(bufferSize > 0 ? bufferSize : 1, '\0');
    r.pos = r.end = 0;
    r.eof = false;
    r.line = 1;
    r.started = r.pending = r.inRecord = false;
}

bool StartFastaRecord(FastaReader& r, FastaRecord& rec) {
    if (!r.started) {
        r.started = true;
        while (HaveByte(r)) {
            if (r.buf[r.pos] == '>') {
                ReadHeader(r);
                break;
            }
            uint64_t at = r.line;
            bool blank = true;
            TakeLine(r, [&](const char* p, size_t n) {
                for (size_t i = 0; i < n; i++) blank = blank && kBlank.is[static_cast<unsigned char>(p[i])];
            });
            if (!blank) Fatal(r.program, r.shown, at, "sequence before the first header");
        }
    }
    // The rest of a record left unread is passed over.
    while (r.inRecord && HaveByte(r)) {
        if (r.buf[r.pos] == '>') {
            ReadHeader(r);
            break;
        }
        TakeLine(r, [](const char*, size_t) {});
    }
    r.inRecord = false;
    if (!r.pending) return false;
    r.pending = false;
    r.inRecord = true;
    rec.name.swap(r.header);
    rec.line = r.headerLine;
    rec.seq.clear();
    return true;
}

bool ReadFastaBases(FastaReader& r, std::string& seq, size_t atLeast) {
    if (!r.inRecord) return false;
    const size_t from = seq.size();
    while (HaveByte(r)) {
        if (r.buf[r.pos] == '>') {
            ReadHeader(r);
            r.inRecord = false;
            return false;
        }
        TakeLine(r, [&](const char* p, size_t n) { AppendBases(seq, p, n); });
        if (seq.size() - from >= atLeast) return true;
    }
    r.inRecord = false;
    return false;
}

bool ReadFastaRecord(FastaReader& r, FastaRecord& rec) {
    if (!StartFastaRecord(r, rec)) return false;
    while (ReadFastaBases(r, rec.seq, SIZE_MAX)) {
    }
    return true;
}

uint64_t FastaBytesRead(FastaReader& r) {
    if (!r.in) return 0;
    const z_off_t at = gzoffset(r.in);
    uint64_t n = at > 0 ? static_cast<uint64_t>(at) : 0;
    // Plain input: the bytes still waiting in the block buffer have not been parsed yet.
    const uint64_t waiting = r.end - r.pos;
    if (gzdirect(r.in) == 1) n = n > waiting ? n - waiting : 0;
    return n;
}
