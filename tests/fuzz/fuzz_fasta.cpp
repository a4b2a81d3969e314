// FASTA read by the reader of wordcount, and the words counted in what it reads.
//
// Plain input is read with a large block and again with a tiny block, whole, in pieces or as
// text spans (tallied as lines too), and after compressing it into one gzip member, two, or
// block-compressed (BGZF) members: every way must give the same records, or refuse the input
// with the same message. Gzip input (the fuzzer's own) is read with a large and a tiny block,
// and must read as the text zlib alone inflates from it, or be refused where zlib refuses it. The words of each record are counted by CountWords, by a tally of the text in
// pieces and, window by window, by the sliding WindowCounter, and all are checked against
// counting every position afresh.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <zlib.h>

#include "common/gzipstream.h"
#include "fasta/fasta.h"
#include "fasta/kmercount.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct Outcome {
    bool ok = true;
    std::string message;  // the refusal, with the file's name replaced by "IN"
    std::vector<FastaRecord> records;
};

bool Same(const Outcome& a, const Outcome& b) {
    if (a.ok != b.ok || a.message != b.message || a.records.size() != b.records.size()) return false;
    for (size_t i = 0; i < a.records.size(); ++i) {
        const FastaRecord &x = a.records[i], &y = b.records[i];
        if (x.name != y.name || x.seq != y.seq || x.line != y.line) return false;
    }
    return true;
}

std::string Describe(const Outcome& o) {
    std::string s = o.ok ? "read " : "refused '" + o.message + "' after ";
    s += std::to_string(o.records.size()) + " records:";
    for (const FastaRecord& r : o.records)
        s += " [" + std::to_string(r.line) + " " + r.name + " " + std::to_string(r.seq.size()) + "]";
    return s;
}

void Refused(Outcome& o, const FatalRefusal& f, const std::string& path) {
    o.ok = false;
    o.message = f.message;
    const size_t at = o.message.find(path);
    if (at != std::string::npos) o.message.replace(at, path.size(), "IN");
}

// Whole records (atLeast 0), or each record in pieces of at least atLeast bytes.
Outcome Read(const std::string& path, size_t bufferSize, size_t atLeast) {
    Outcome o;
    try {
        FastaReader r;
        OpenFasta(r, "wordcount", path, bufferSize);
        FastaRecord rec;
        if (atLeast == 0) {
            while (ReadFastaRecord(r, rec)) o.records.push_back(rec);
        } else {
            // A record counts once its end was read, as ReadFastaRecord hands it out.
            while (StartFastaRecord(r, rec)) {
                while (ReadFastaBases(r, rec.seq, atLeast)) {
                }
                o.records.push_back(rec);
            }
        }
    } catch (const FatalRefusal& f) {
        Refused(o, f, path);
    }
    return o;
}

// The records read as text spans of at most `most` bytes where the reader holds them, their
// white space dropped here; the spans of each record are also tallied as lines, which must
// count what the record's bases count.
Outcome ReadText(const std::string& path, size_t bufferSize, size_t most) {
    Outcome o;
    try {
        FastaReader r;
        OpenFasta(r, "wordcount", path, bufferSize);
        FastaRecord rec;
        WordTally t3, t6;  // reused from record to record, as wordcount does
        while (StartFastaRecord(r, rec)) {
            StartTally(t3, 3);
            StartTally(t6, 6);
            const char* text;
            size_t n;
            while (ReadFastaText(r, text, n, most)) {
                FUZZ_CHECK(n >= 1 && n <= most, "text span size");
                for (size_t i = 0; i < n; i++)
                    if (text[i] == '\0' || !std::strchr(" \t\r\v\f\n", text[i])) rec.seq += text[i];
                TallyLines(t3, text, n);
                TallyLines(t6, text, n);
            }
            FinishTally(t3);
            const bool narrow = FinishNarrowTally(t6);
            std::vector<uint8_t> codes(rec.seq.size() + 1);
            EncodeBases(rec.seq.data(), rec.seq.size(), codes.data());
            for (const WordTally* t : {&t3, &t6}) {
                std::vector<uint64_t> counts(WordCountSize(t->k), 0);
                CountWords(codes.data(), rec.seq.size(), t->k, counts.data());
                const bool same = t == &t6 && narrow
                                      ? std::equal(t->narrow.begin(), t->narrow.end(), counts.begin(), counts.end())
                                      : std::equal(t->counts.begin(), t->counts.end(), counts.begin(), counts.end());
                FUZZ_CHECK(same && t->length == rec.seq.size(), "lines tallied as text, k = " + std::to_string(t->k));
            }
            o.records.push_back(rec);
        }
    } catch (const FatalRefusal& f) {
        Refused(o, f, path);
    }
    return o;
}

// The gzip stream's own reading of a gzip file (zlib, member by member, nothing but zero bytes
// after the last): false if it refuses it.
bool InflateWithStream(const std::string& path, std::string& text) {
    GzipStream g;
    FUZZ_CHECK(OpenGzipStream(g, open(path.c_str(), O_RDONLY)), "open " + path);
    char buf[4096];
    long n;
    while ((n = ReadGzipStream(g, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return n == 0;
}

// Writes the bytes as one gzip member, or as two (cut in the middle).
void WriteGzip(const std::string& path, const std::string& bytes, bool twoMembers) {
    std::remove(path.c_str());
    std::vector<std::string> parts = {bytes};
    if (twoMembers) parts = {bytes.substr(0, bytes.size() / 2), bytes.substr(bytes.size() / 2)};
    for (const std::string& part : parts) {
        gzFile g = gzopen(path.c_str(), "ab");
        FUZZ_CHECK(g != nullptr, "gzopen " + path);
        if (!part.empty())
            FUZZ_CHECK(gzwrite(g, part.data(), (unsigned)part.size()) == (int)part.size(), "gzwrite");
        FUZZ_CHECK(gzclose(g) == Z_OK, "gzclose");
    }
}

// Writes the bytes as block-compressed (BGZF) members of at most `chunk` bytes each.
void WriteBgzf(const std::string& path, const std::string& bytes, size_t chunk) {
    std::string out;
    auto le = [&out](uint32_t v, int n) {
        for (int i = 0; i < n; i++) out += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        const std::string piece = bytes.substr(at, chunk);
        z_stream z{};
        FUZZ_CHECK(deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK, "deflateInit2");
        std::string body(deflateBound(&z, piece.size()), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(piece.size());
        z.next_out = reinterpret_cast<Bytef*>(&body[0]);
        z.avail_out = static_cast<uInt>(body.size());
        FUZZ_CHECK(deflate(&z, Z_FINISH) == Z_STREAM_END, "deflate");
        body.resize(z.total_out);
        deflateEnd(&z);
        out += std::string("\x1f\x8b\x08\x04\0\0\0\0\0\xff", 10);
        le(6, 2);
        out += "BC";
        le(2, 2);
        le(static_cast<uint32_t>(18 + body.size() + 8 - 1), 2);
        out += body;
        le(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(piece.data()), piece.size())), 4);
        le(static_cast<uint32_t>(piece.size()), 4);
    }
    WriteScratch(path, out);
}

// Words of length k counted at every position afresh, into counts.
const std::vector<uint64_t>& PlainCounts(const uint8_t* codes, size_t n, int k,
                                         std::vector<uint64_t>& counts) {
    counts.assign(WordCountSize(k), 0);
    if (k == 0) {
        counts[0] = n + 1;
        return counts;
    }
    for (size_t i = 0; i + k <= n; ++i) {
        uint32_t w = 0;
        bool bases = true;
        for (int j = 0; j < k; ++j) {
            bases = bases && codes[i + j] < 4;
            w = w * 4 + (codes[i + j] & 3u);
        }
        if (bases) ++counts[w];
    }
    return counts;
}

void CheckWords(const std::string& seq) {
    const size_t n = seq.size();
    std::vector<uint8_t> codes(n + 1);
    EncodeBases(seq.data(), n, codes.data());
    static const char kLetters[] = "ACGTacgt";
    for (size_t i = 0; i < n; ++i) {
        const char* at = seq[i] != '\0' ? std::strchr(kLetters, seq[i]) : nullptr;
        FUZZ_CHECK(codes[i] == (at ? (at - kLetters) % 4 : kNotBase), "base code");
    }
    std::vector<uint64_t> plain;
    for (int k : {0, 1, 2, 3, 6}) {
        std::vector<uint64_t> counts(WordCountSize(k), 0);
        CountWords(codes.data(), n, k, counts.data());
        FUZZ_CHECK(counts == PlainCounts(codes.data(), n, k, plain), "CountWords, k = " + std::to_string(k));
        // The text tallied in pieces whose sizes the text itself chooses.
        WordTally t;
        StartTally(t, k);
        for (size_t at = 0; at < n;) {
            const size_t piece = std::min(n - at, size_t(1) + static_cast<unsigned char>(seq[at]) % 37);
            TallyText(t, seq.data() + at, piece);
            at += piece;
        }
        FinishTally(t);
        FUZZ_CHECK(std::equal(t.counts.begin(), t.counts.end(), counts.begin(), counts.end()) && t.length == n, "WordTally in pieces, k = " + std::to_string(k));
    }
    struct Shape {
        int k;
        uint64_t W, S;
    };
    for (const Shape& sh : {Shape{0, 3, 1}, Shape{1, 1, 1}, Shape{2, 5, 2}, Shape{3, 16, 3},
                            Shape{2, 4, 9}, Shape{4, 50, 7}}) {
        const std::string at = "windows k = " + std::to_string(sh.k) + ", W = " +
                               std::to_string(sh.W) + ", S = " + std::to_string(sh.S);
        const uint64_t total = WindowCount(n, sh.W, sh.S);
        for (bool present : {false, true}) {
            // From the first window, and (as a thread would) from the middle one.
            for (uint64_t first : {uint64_t(0), total / 2}) {
                WindowCounter wc;
                wc.trackPresent = present;
                StartWindows(wc, codes.data(), n, sh.k, sh.W, sh.S, first);
                uint64_t j = first;
                while (NextWindow(wc)) {
                    FUZZ_CHECK(wc.start == j * sh.S && wc.length == std::min<uint64_t>(n, sh.W), at);
                    FUZZ_CHECK(wc.start + wc.length <= n || n < sh.W, at);
                    const std::vector<uint64_t>& want = PlainCounts(codes.data() + wc.start, wc.length, sh.k, plain);
                    for (size_t w = 0; w < want.size(); ++w) {
                        FUZZ_CHECK((uint64_t)wc.counts[w] == want[w], at + ", window " + std::to_string(j));
                        if (present)
                            FUZZ_CHECK(((wc.present[w / 64] >> (w % 64)) & 1) == (want[w] > 0),
                                       at + ", present bits");
                    }
                    ++j;
                }
                FUZZ_CHECK(j == total, at + ": window count");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallThrowingFatal();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string plainPath = ScratchPath("fasta");
    static const std::string gzPath = ScratchPath("fasta_gz");
    const std::string input(reinterpret_cast<const char*>(data), size);
    WriteScratch(plainPath, input);

    const Outcome base = Read(plainPath, 1 << 12, 0);
    // Gzip magic, or its first byte alone (a member cut short), is read as gzip.
    const bool gzipInput = size >= 1 && data[0] == 0x1f && (size == 1 || data[1] == 0x8b);
    if (gzipInput) {
        // Compressed input: a tiny block reads the same records, when both read it all.
        const Outcome tiny = Read(plainPath, 3, 0);
        if (base.ok && tiny.ok) FUZZ_CHECK(Same(base, tiny), Describe(base) + " | " + Describe(tiny));
        if (!base.ok) FUZZ_CHECK(base.message.rfind("wordcount: IN", 0) == 0, base.message);
        // The reader takes what the gzip stream alone takes (ISA-L and the BGZF blocks agree
        // with zlib): the same text, or a refusal.
        std::string text;
        const bool streamOk = InflateWithStream(plainPath, text);
        if (streamOk) {
            WriteScratch(gzPath, text);
            const Outcome z = Read(gzPath, 1 << 12, 0);
            FUZZ_CHECK(Same(base, z), "as the gzip stream inflates it: " + Describe(base) + " | " + Describe(z));
        }
        if (!streamOk) FUZZ_CHECK(!base.ok && !tiny.ok, "the gzip stream refuses what the reader read: " + Describe(base));
    } else {
        // One other way of reading and one gzip form per input, chosen by its size (every
        // zlib stream opened costs more than the rest of the checks).
        struct Way {
            size_t block, piece;
        };
        const Way ways[] = {{1, 0}, {7, 1}, {3, 5}};
        const Way& w = ways[size % 3];
        const Outcome o = Read(plainPath, w.block, w.piece);
        FUZZ_CHECK(Same(base, o), "block " + std::to_string(w.block) + ", pieces of " +
                                      std::to_string(w.piece) + ": " + Describe(base) + " | " +
                                      Describe(o));
        const Outcome spans = ReadText(plainPath, w.block, 1 + size % 23);
        FUZZ_CHECK(Same(base, spans), "text spans: " + Describe(base) + " | " + Describe(spans));
        if (size / 3 % 3 == 2) {
            // Block-compressed members of a few bytes, inflated several at a time.
            const size_t chunk = 1 + size % 61;
            WriteBgzf(gzPath, input, chunk);
            const Outcome z = Read(gzPath, 1 << 12, 0);
            FUZZ_CHECK(Same(base, z), "BGZF members of " + std::to_string(chunk) + " bytes: " + Describe(base) +
                                          " | " + Describe(z));
        } else {
            const bool twoMembers = size / 3 % 3 == 1;
            WriteGzip(gzPath, input, twoMembers);
            const Outcome z = Read(gzPath, 1 << 12, 0);
            FUZZ_CHECK(Same(base, z), std::string(twoMembers ? "two" : "one") + " gzip member(s): " +
                                          Describe(base) + " | " + Describe(z));
        }
    }
    for (const FastaRecord& r : base.records) {
        FUZZ_CHECK(!r.name.empty() && r.name.find_first_of(" \t\r\v\f\n") == std::string::npos, r.name);
        FUZZ_CHECK(r.seq.find_first_of(std::string(" \t\r\v\f\n")) == std::string::npos, "white space kept");
        FUZZ_CHECK(r.line >= 1, "header line");
    }
    if (base.ok)
        for (const FastaRecord& r : base.records) CheckWords(r.seq);
    return 0;
}
