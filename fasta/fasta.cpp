#include "fasta/fasta.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <emmintrin.h>

#include "common/fatal.h"
#include "common/gzipstream.h"
#include "fasta/isalgzip.h"

namespace {

// White space other than the newline: line layout, never part of a name or a sequence.
struct BlankTable {
    bool is[256] = {};
    BlankTable() {
        for (unsigned char c : {' ', '\t', '\r', '\v', '\f'}) is[c] = true;
    }
};
const BlankTable kBlank;

[[noreturn]] void FailRead(FastaReader& r, const std::string& fault) { Fatal(r.program, r.shown, 0, fault); }

// One read into `data`: the bytes read, 0 at the end of the input, -1 on a fault (then
// `fault` says what is wrong).
long ReadBlock(GzipStream& in, char* data, size_t size, std::string& fault) {
    const long n = ReadGzipStream(in, data, size);
    if (n < 0) fault = in.fault;
    return n;
}

}  // namespace

// Compressed input is inflated on a thread of its own into a ring of blocks: the parsing
// holds one of them, the thread fills the others. Inflating is the slower half, so the two
// together run at the speed of inflating alone. Block-compressed (BGZF) files, whose members
// state their own sizes, are inflated a group of members at a time on several threads; from
// the first member that is not such a block, or that fails to inflate or check, the gzip
// stream (common/gzipstream) reads on alone, so that every fault is reported as it always is.
// Other gzip files are inflated by ISA-L (fasta/isalgzip) up to the member it does not take,
// and from there by the gzip stream too.
struct Inflater {
    static constexpr size_t kBlocks = 3;
    struct Block {
        std::vector<char> data;
        size_t size = 0;
        uint64_t offset = 0;  // compressed bytes taken after the read
        bool last = false;    // the end of the input or a fault
        bool failed = false;
        std::string fault;
    };
    GzipStream* in = nullptr;
    int raw = -1;             // the file itself, when it is block-compressed
    std::string path;         // to read on from a member with the gzip stream
    GzipStream tail;          // the gzip stream from that member on
    bool haveTail = false;
    bool rawDone = false;     // the block-compressed part is over
    uint64_t rawAt = 0;       // offset of the next member
    int helpers = 1;          // threads that inflate a group
    IsalGzip isal;
    bool isalDone = true;     // ISA-L has stopped (or was never used)
    bool tailFailed = false;  // the gzip stream could not take over: tailFault holds why
    std::string tailFault;
    Block blocks[kBlocks];
    std::mutex mu;
    std::condition_variable filledCv, freedCv;
    uint64_t filled = 0, taken = 0, released = 0;  // blocks: filled, handed to the parsing, given back
    bool stop = false;
    std::thread thread;

    void Run();

    // The gzip stream from the member at `at` on (or from what follows the last member),
    // reading the file by a descriptor of its own. False with tailFault set if it cannot.
    bool OpenTail(uint64_t at) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) {
            tailFault = std::string("cannot read: ") + std::strerror(errno);
            if (fd >= 0) close(fd);
            return false;
        }
        haveTail = OpenGzipStream(tail, fd, GzipStart::kMembers, at);
        if (!haveTail) tailFault = tail.fault;
        return haveTail;
    }

    ~Inflater() {
        {
            std::lock_guard<std::mutex> lk(mu);
            stop = true;
        }
        freedCv.notify_one();
        if (thread.joinable()) thread.join();
        if (raw >= 0) close(raw);
    }
};

namespace {

// One member of a block-compressed file: header, deflate data, CRC-32 and length.
struct BgzfMember {
    uint64_t at = 0;          // offset in the file
    std::vector<unsigned char> bytes;
    size_t dataFrom = 0, dataLen = 0;
    uint32_t crc = 0, size = 0;
    size_t outAt = 0;         // where its text goes in the block
    bool ok = false;          // inflated to exactly `size` bytes with the stated CRC
};

uint32_t Le16(const unsigned char* p) { return p[0] | uint32_t(p[1]) << 8; }
uint32_t Le32(const unsigned char* p) { return Le16(p) | Le16(p + 2) << 16; }

bool PreadAll(int fd, unsigned char* p, size_t n, uint64_t at) {
    while (n > 0) {
        const ssize_t got = pread(fd, p, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        at += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
}

// Reads the member at `at` if it is a well-formed block: a gzip header with only the BGZF
// extra field, whose stated size the file holds. False otherwise (the gzip stream reads it).
bool ReadBgzfMember(int fd, uint64_t at, BgzfMember& m) {
    unsigned char h[18];
    if (!PreadAll(fd, h, sizeof h, at)) return false;
    if (h[0] != 0x1f || h[1] != 0x8b || h[2] != 8 || h[3] != 4 || Le16(h + 10) != 6 || h[12] != 'B' ||
        h[13] != 'C' || Le16(h + 14) != 2)
        return false;
    const size_t total = Le16(h + 16) + size_t(1);
    if (total < 18 + 8) return false;
    m.at = at;
    m.bytes.resize(total);
    if (!PreadAll(fd, m.bytes.data(), total, at)) return false;
    m.dataFrom = 18;
    m.dataLen = total - 18 - 8;
    m.crc = Le32(&m.bytes[total - 8]);
    m.size = Le32(&m.bytes[total - 4]);
    m.ok = false;
    return true;
}

// Inflates members (every `step`-th from `first`) into `out`, each checked against its CRC-32.
void InflateMembers(std::vector<BgzfMember>& ms, size_t first, size_t step, char* out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return;
    for (size_t i = first; i < ms.size(); i += step) {
        BgzfMember& m = ms[i];
        inflateReset(&z);
        z.next_in = m.bytes.data() + m.dataFrom;
        z.avail_in = static_cast<uInt>(m.dataLen);
        unsigned char* to = reinterpret_cast<unsigned char*>(out + m.outAt);
        unsigned char spare;
        z.next_out = m.size > 0 ? to : &spare;
        z.avail_out = m.size > 0 ? m.size : 0;
        const int rc = inflate(&z, Z_FINISH);
        m.ok = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out == m.size &&
               crc32(0, to, m.size) == m.crc;
    }
    inflateEnd(&z);
}

}  // namespace

void Inflater::Run() {
    std::vector<BgzfMember> group;
    for (;;) {
        Block* b;
        {
            std::unique_lock<std::mutex> lk(mu);
            freedCv.wait(lk, [&] { return stop || filled - released < kBlocks; });
            if (stop) return;
            b = &blocks[filled % kBlocks];
        }
        b->size = 0;
        b->failed = b->last = false;
        if (!rawDone) {
            // As many whole members as the block holds, inflated side by side.
            group.clear();
            size_t outAt = 0;
            BgzfMember m;
            uint64_t at = rawAt;
            while (ReadBgzfMember(raw, at, m) && outAt + m.size <= b->data.size()) {
                m.outAt = outAt;
                outAt += m.size;
                at += m.bytes.size();
                group.push_back(std::move(m));
                m = BgzfMember();
            }
            const size_t step = std::min<size_t>(static_cast<size_t>(helpers), std::max<size_t>(group.size(), 1));
            std::vector<std::thread> pool;
            for (size_t j = 1; j < step; ++j) pool.emplace_back(InflateMembers, std::ref(group), j, step, b->data.data());
            InflateMembers(group, 0, step, b->data.data());
            for (auto& t : pool) t.join();
            size_t good = 0;
            while (good < group.size() && group[good].ok) ++good;
            b->size = good > 0 ? group[good - 1].outAt + group[good - 1].size : 0;
            rawAt = good > 0 ? group[good - 1].at + group[good - 1].bytes.size() : rawAt;
            b->offset = rawAt;
            if (good == 0) {
                // Not a block that inflates and checks: the gzip stream reads from here on,
                // and tells a fault from the end (nothing, or zero bytes, may follow the last).
                rawDone = true;
                tailFailed = !OpenTail(rawAt);
            }
            if (b->size == 0) continue;  // nothing yet: the gzip stream fills this block
        } else if (!isalDone) {
            size_t got = 0;
            const IsalStop why = InflateWithIsal(isal, b->data.data(), b->data.size(), got);
            b->size = got;
            b->offset = IsalGzipOffset(isal);
            if (why == IsalStop::kEnd) b->last = got == 0;
            if (why == IsalStop::kZlib) {
                // The gzip stream reads the member again and passes over what ISA-L gave of it.
                isalDone = true;
                tailFailed = !OpenTail(isal.memberAt);
                for (uint64_t left = isal.memberOut; !tailFailed && left > 0;) {
                    std::vector<char> scratch(std::min<uint64_t>(left, uint64_t(1) << 20));
                    const long n = ReadBlock(tail, scratch.data(), scratch.size(), tailFault);
                    if (n <= 0) {
                        tailFailed = true;
                        if (n == 0) tailFault = "compressed input ends too early";
                        break;
                    }
                    left -= static_cast<uint64_t>(n);
                }
                if (got == 0) continue;  // nothing yet: the gzip stream fills this block
            }
        } else if (tailFailed) {
            b->failed = b->last = true;
            b->fault = tailFault;
        } else {
            GzipStream& from = haveTail ? tail : *in;
            const long n = ReadBlock(from, b->data.data(), b->data.size(), b->fault);
            b->failed = n < 0;
            b->last = n <= 0;
            b->size = n > 0 ? static_cast<size_t>(n) : 0;
            b->offset = GzipStreamOffset(from);
        }
        {
            std::lock_guard<std::mutex> lk(mu);
            ++filled;
        }
        filledCv.notify_one();
        if (b->last) return;
    }
}

namespace {

// Opens `path` again for reading by offset when it is a file whose first member is a BGZF
// block; -1 otherwise.
int OpenBgzf(const std::string& path) {
    // Only a regular file: a second open of a named pipe could wait for a writer forever.
    struct stat st;
    if (path == "-" || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    BgzfMember m;
    if (ReadBgzfMember(fd, 0, m)) return fd;
    close(fd);
    return -1;
}

void StartInflater(FastaReader& r, size_t blockSize, const std::string& path) {
    r.inflater = std::make_unique<Inflater>();
    Inflater& f = *r.inflater;
    f.in = &r.in;
    f.raw = OpenBgzf(path);
    f.rawDone = f.raw < 0;
    f.isalDone = !f.rawDone || !OpenIsalGzip(f.isal, path);
    f.path = path;
    const unsigned cpus = std::thread::hardware_concurrency();
    f.helpers = static_cast<int>(std::max(1u, std::min(4u, cpus)));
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
    std::string fault;
    const long n = ReadBlock(r.in, r.buf.data(), r.buf.size(), fault);
    if (n < 0) FailRead(r, fault);
    r.blockOffset = GzipStreamOffset(r.in);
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

// What "sequence before the first header" adds when the file's first line shows another
// sequence format.
std::string ForeignFormat(const std::string& start, uint64_t line) {
    const char* convert = "; convert it to FASTA first (for instance with EMBOSS seqret -osformat fasta)";
    if (line == 1 && start.compare(0, 5, "LOCUS") == 0) return std::string(": this looks like GenBank, not FASTA") + convert;
    if (line == 1 && start.compare(0, 5, "ID   ") == 0) return std::string(": this looks like EMBL, not FASTA") + convert;
    if (line == 1 && !start.empty() && start[0] == '@') return std::string(": this looks like FASTQ, not FASTA") + convert;
    return "";
}

// Reads the header line at pos (which holds '>') and keeps its first word as the pending name.
// Only the name is kept, so a header line of any length costs no memory beyond it.
void ReadHeader(FastaReader& r) {
    r.headerLine = r.line;
    r.pos++;
    r.header.clear();
    enum { kBefore, kIn, kAfter } at = kBefore;
    // A carriage return with more of the line after it: the file's lines end in CR alone, and
    // read by '\n' the whole file would be this one header.
    bool crEnded = false, crLast = false;
    TakeLine(r, [&](const char* p, size_t n) {
        if (n > 0 && crLast) crEnded = true;
        if (const void* cr = std::memchr(p, '\r', n)) {
            const size_t c = static_cast<size_t>(static_cast<const char*>(cr) - p);
            crEnded = crEnded || c + 1 < n;
            crLast = c + 1 == n;
        } else if (n > 0) {
            crLast = false;
        }
        for (size_t i = 0; i < n && at != kAfter;) {
            const bool blank = kBlank.is[static_cast<unsigned char>(p[i])];
            if (at == kBefore) {
                if (!blank) at = kIn;
                else i++;
                continue;
            }
            size_t j = i;
            while (j < n && !kBlank.is[static_cast<unsigned char>(p[j])]) j++;
            // Past the longest name allowed only one byte more is kept: enough to refuse it.
            const size_t room = r.longestName ? r.longestName + 1 - std::min(r.header.size(), r.longestName + 1)
                                              : std::string::npos;
            r.header.append(p + i, std::min(j - i, room));
            if (j < n) at = kAfter;
            i = j;
        }
    });
    if (crEnded)
        Fatal(r.program, r.shown, r.headerLine,
              "lines end in a carriage return alone (old Mac line ends); convert them first, "
              "for instance with tr '\\r' '\\n'");
    if (r.header.empty()) Fatal(r.program, r.shown, r.headerLine, "header without a name");
    if (r.longestName && r.header.size() > r.longestName)
        Fatal(r.program, r.shown, r.headerLine,
              "record name longer than " + std::to_string(r.longestName) +
                  " bytes, the most a bigWig's name index and common genome browsers take");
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

FastaReader::~FastaReader() { inflater.reset(); }

void OpenFasta(FastaReader& r, const char* program, const std::string& path, size_t bufferSize) {
    r.inflater.reset();
    r.program = program;
    r.shown = path == "-" ? "stdin" : path;
    const int fd = path == "-" ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fatal(program, r.shown, 0, std::string("cannot open: ") + std::strerror(errno));
    if (!OpenGzipStream(r.in, fd)) FailRead(r, r.in.fault);
    const size_t size = bufferSize > 0 ? bufferSize : 1;
    r.block = nullptr;
    r.pos = r.end = 0;
    r.blockOffset = 0;
    r.eof = false;
    r.line = 1;
    r.midLine = r.started = r.pending = r.inRecord = false;
    if (r.in.compressed) {
        r.buf.clear();
        // Blocks of 1 MB at most: enough to make the hand-over cheap, three of them in the ring.
        StartInflater(r, std::min(size, size_t(1) << 20), path);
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
            std::string start;  // the line's first bytes, to name a format that is not FASTA
            TakeLine(r, [&](const char* p, size_t n) {
                for (size_t i = 0; i < n; i++) blank = blank && kBlank.is[static_cast<unsigned char>(p[i])];
                if (start.size() < 8) start.append(p, std::min(n, 8 - start.size()));
            });
            if (!blank) Fatal(r.program, r.shown, at, "sequence before the first header" + ForeignFormat(start, at));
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
        size_t avail = std::min(r.end - r.pos, left);
        // No further than the next '>': bytes past a header are not this record's, and growing
        // `seq` over them would clear memory only to give it back.
        if (avail > 1)
            if (const void* gt = std::memchr(r.block + r.pos + 1, '>', avail - 1))
                avail = static_cast<size_t>(static_cast<const char*>(gt) - (r.block + r.pos));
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

namespace {

// Newlines in p[0..n), sixteen bytes at a time: byte counters per lane (up to 255 rounds),
// summed by _mm_sad_epu8.
uint64_t CountNewlines(const char* p, size_t n) {
    uint64_t lines = 0;
    size_t i = 0;
    const __m128i nl = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + 16 <= n; round++, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, nl));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        lines += static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    for (; i < n; i++) lines += p[i] == '\n';
    return lines;
}

}  // namespace

bool ReadFastaText(FastaReader& r, const char*& text, size_t& n, size_t most) {
    n = 0;
    if (!r.inRecord) return false;
    if (!HaveByte(r)) {
        r.inRecord = false;
        return false;
    }
    const char* const p = r.block + r.pos;
    if (!r.midLine && *p == '>') {
        ReadHeader(r);
        r.inRecord = false;
        return false;
    }
    // Up to the next header: a '>' that starts a line (one inside a line is a sequence byte).
    const size_t avail = std::min(r.end - r.pos, most > 0 ? most : 1);
    size_t len = avail;
    for (size_t from = 1; from < avail;) {
        const char* gt = static_cast<const char*>(std::memchr(p + from, '>', avail - from));
        if (!gt) break;
        if (gt[-1] == '\n') {
            len = static_cast<size_t>(gt - p);
            break;
        }
        from = static_cast<size_t>(gt - p) + 1;
    }
    r.line += CountNewlines(p, len);
    r.midLine = p[len - 1] != '\n';
    r.pos += len;
    text = p;
    n = len;
    return true;
}

bool ReadFastaRecord(FastaReader& r, FastaRecord& rec) {
    if (!StartFastaRecord(r, rec)) return false;
    while (ReadFastaBases(r, rec.seq, SIZE_MAX)) {
    }
    return true;
}

uint64_t FastaBytesRead(FastaReader& r) {
    if (r.in.fd < 0) return 0;
    uint64_t n = r.blockOffset;
    // Plain input: the bytes still waiting in the block buffer have not been parsed yet.
    const uint64_t waiting = r.end - r.pos;
    if (!r.inflater) n = n > waiting ? n - waiting : 0;
    return n;
}
