#include "fasta/fasta.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <emmintrin.h>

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

// A read error as zlib reported it: its code, message and errno.
struct ReadFault {
    int err = Z_OK;
    int errnum = 0;
    std::string msg;
};

ReadFault FaultOf(gzFile in) {
    ReadFault f;
    const char* msg = gzerror(in, &f.err);
    f.errnum = errno;
    f.msg = msg ? msg : "";
    return f;
}

[[noreturn]] void FailRead(FastaReader& r, const ReadFault& f) {
    if (f.err == Z_ERRNO) Fatal(r.program, r.shown, 0, std::string("cannot read: ") + std::strerror(f.errnum));
    if (f.err == Z_BUF_ERROR) Fatal(r.program, r.shown, 0, "compressed input ends too early");
    Fatal(r.program, r.shown, 0, "corrupt compressed input (" + f.msg + ")");
}

// One gzread into `data`: the bytes read, 0 at the end of the input, -1 on a fault (then
// `fault` holds it). zlib reports a truncated stream only through its error state.
long ReadBlock(gzFile in, char* data, size_t size, ReadFault& fault) {
    const int n = gzread(in, data, static_cast<unsigned>(size));
    if (n < 0) {
        fault = FaultOf(in);
        return -1;
    }
    if (n == 0) {
        int err = Z_OK;
        gzerror(in, &err);
        if (err != Z_OK) {
            fault = FaultOf(in);
            return -1;
        }
    }
    return n;
}

uint64_t OffsetOf(gzFile in) {
    const z_off_t at = gzoffset(in);
    return at > 0 ? static_cast<uint64_t>(at) : 0;
}

}  // namespace

// Compressed input is inflated on a thread of its own into a ring of blocks: the parsing
// holds one of them, the thread fills the others. Inflating is the slower half, so the two
// together run at the speed of inflating alone.
struct Inflater {
    static constexpr size_t kBlocks = 3;
    struct Block {
        std::vector<char> data;
        size_t size = 0;
        uint64_t offset = 0;  // gzoffset after the read
        bool last = false;    // the end of the input or a fault
        bool failed = false;
        ReadFault fault;
    };
    gzFile in = nullptr;
    Block blocks[kBlocks];
    std::mutex mu;
    std::condition_variable filledCv, freedCv;
    uint64_t filled = 0, taken = 0, released = 0;  // blocks: filled, handed to the parsing, given back
    bool stop = false;
    std::thread thread;

    void Run() {
        for (;;) {
            Block* b;
            {
                std::unique_lock<std::mutex> lk(mu);
                freedCv.wait(lk, [&] { return stop || filled - released < kBlocks; });
                if (stop) return;
                b = &blocks[filled % kBlocks];
            }
            const long n = ReadBlock(in, b->data.data(), b->data.size(), b->fault);
            b->failed = n < 0;
            b->last = n <= 0;
            b->size = n > 0 ? static_cast<size_t>(n) : 0;
            b->offset = OffsetOf(in);
            {
                std::lock_guard<std::mutex> lk(mu);
                ++filled;
            }
            filledCv.notify_one();
            if (b->last) return;
        }
    }

    ~Inflater() {
        {
            std::lock_guard<std::mutex> lk(mu);
            stop = true;
        }
        freedCv.notify_one();
        if (thread.joinable()) thread.join();
    }
};

namespace {

void StartInflater(FastaReader& r, size_t blockSize) {
    r.inflater = std::make_unique<Inflater>();
    Inflater& f = *r.inflater;
    f.in = r.in;
    for (auto& b : f.blocks) b.data.assign(blockSize, '\0');
    f.thread = std::thread([&f] { f.Run(); });
}

// Gives the block being parsed back to the inflating thread and takes the next one.
bool NextInflatedBlock(FastaReader& r) {
    Inflater& f = *r.inflater;
    Inflater::Block* b;
    {
        std::unique_lock<std::mutex> lk(f.mu);
        f.released = f.taken;
        f.freedCv.notify_one();
        f.filledCv.wait(lk, [&] { return f.filled > f.taken; });
        b = &f.blocks[f.taken % Inflater::kBlocks];
        ++f.taken;
    }
    if (b->failed) FailRead(r, b->fault);
    r.blockOffset = b->offset;
    if (b->last) {
        r.eof = true;
        return false;
    }
    r.block = b->data.data();
    r.pos = 0;
    r.end = b->size;
    return true;
}

// Fills the buffer once pos has reached end; false at the end of the input.
bool Refill(FastaReader& r) {
    if (r.eof) return false;
    if (r.inflater) return NextInflatedBlock(r);
    ReadFault fault;
    const long n = ReadBlock(r.in, r.buf.data(), r.buf.size(), fault);
    if (n < 0) FailRead(r, fault);
    r.blockOffset = OffsetOf(r.in);
    if (n == 0) {
        r.eof = true;
        return false;
    }
    r.block = r.buf.data();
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
        const char* p = r.block + r.pos;
        size_t avail = r.end - r.pos;
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', avail));
        size_t n = nl ? static_cast<size_t>(nl - p) : avail;
        take(p, n);
        r.pos += n;
        if (nl) {
            r.pos++;
            r.line++;
            r.midLine = false;
            return;
        }
    }
    r.midLine = false;
}

// Reads the header line at pos (which holds '>') and keeps its first word as the pending name.
// Only the name is kept, so a header line of any length costs no memory beyond it.
void ReadHeader(FastaReader& r) {
    r.headerLine = r.line;
    r.pos++;
    r.header.clear();
    enum { kBefore, kIn, kAfter } at = kBefore;
    TakeLine(r, [&](const char* p, size_t n) {
        for (size_t i = 0; i < n && at != kAfter;) {
            const bool blank = kBlank.is[static_cast<unsigned char>(p[i])];
            if (at == kBefore) {
                if (!blank) at = kIn;
                else i++;
                continue;
            }
            size_t j = i;
            while (j < n && !kBlank.is[static_cast<unsigned char>(p[j])]) j++;
            r.header.append(p + i, j - i);
            if (j < n) at = kAfter;
            i = j;
        }
    });
    if (r.header.empty()) Fatal(r.program, r.shown, r.headerLine, "header without a name");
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

// Copies the bytes of a piece of a sequence line without its white space to `out`; returns
// how many were copied. Most lines have none, or only the carriage return of a CRLF end, and
// are copied whole.
size_t CopyBases(char* out, const char* p, size_t n) {
    const size_t body = n > 0 && p[n - 1] == '\r' ? n - 1 : n;
    if (NoByteAtOrBelowSpace(p, body)) {
        std::memcpy(out, p, body);
        return body;
    }
    size_t j = 0;
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        out[j] = static_cast<char>(c);
        j += !kBlank.is[c];
    }
    return j;
}

}  // namespace

FastaReader::FastaReader() = default;

FastaReader::~FastaReader() {
    inflater.reset();
    if (in) gzclose(in);
}

void OpenFasta(FastaReader& r, const char* program, const std::string& path, size_t bufferSize) {
    r.inflater.reset();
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
    const size_t size = bufferSize > 0 ? bufferSize : 1;
    r.block = nullptr;
    r.pos = r.end = 0;
    r.blockOffset = 0;
    r.eof = false;
    r.line = 1;
    r.midLine = r.started = r.pending = r.inRecord = false;
    // gzdirect looks at the first bytes: 0 means compressed input.
    if (gzdirect(r.in) == 0) {
        r.buf.clear();
        // Blocks of 1 MB at most: enough to make the hand-over cheap, three of them in the ring.
        StartInflater(r, std::min(size, size_t(1) << 20));
    } else {
        r.buf.assign(size, '\0');
    }
}

bool StartFastaRecord(FastaReader& r, FastaRecord& rec) {
    if (!r.started) {
        r.started = true;
        while (HaveByte(r)) {
            if (r.block[r.pos] == '>') {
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
    if (r.inRecord && r.midLine) TakeLine(r, [](const char*, size_t) {});
    while (r.inRecord && HaveByte(r)) {
        if (r.block[r.pos] == '>') {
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

bool ReadFastaBases(FastaReader& r, std::string& seq, size_t most) {
    if (!r.inRecord) return false;
    size_t left = most > 0 ? most : 1;
    while (left > 0 && HaveByte(r)) {
        // The lines of this block, or as much of them as `left` allows, straight into `seq`.
        const size_t avail = std::min(r.end - r.pos, left);
        size_t used = seq.size();
        seq.resize(used + avail);
        char* out = &seq[0];
        const char* p = r.block + r.pos;
        const char* const stop = p + avail;
        bool header = false;
        while (p < stop) {
            if (!r.midLine && *p == '>') {
                header = true;
                break;
            }
            // Sixteen bytes at a time while none is white space or a control byte.
            while (stop - p >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const int low = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + used), v);
                const int n = low == 0 ? 16 : __builtin_ctz(static_cast<unsigned>(low));
                used += static_cast<size_t>(n);
                p += n;
                r.midLine = true;
                if (n < 16) break;
            }
            if (p == stop) break;
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p)));
            const char* const lineEnd = nl ? nl : stop;
            used += CopyBases(out + used, p, static_cast<size_t>(lineEnd - p));
            r.midLine = !nl;
            if (nl) r.line++;
            p = nl ? nl + 1 : stop;
        }
        seq.resize(used);
        const size_t taken = static_cast<size_t>(p - (r.block + r.pos));
        r.pos += taken;
        left -= taken;
        if (header) {
            ReadHeader(r);
            r.inRecord = false;
            return false;
        }
    }
    if (left == 0) return true;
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
    uint64_t n = r.blockOffset;
    // Plain input: the bytes still waiting in the block buffer have not been parsed yet.
    const uint64_t waiting = r.end - r.pos;
    if (!r.inflater) n = n > waiting ? n - waiting : 0;
    return n;
}
