/*
 * Checks that the FASTA reader gives the same records however the input is stored, buffered or
 * asked for, and that it ends the process with code 1 and a message on bad input. Three helpers
 * drive the reader by whole records, by pieces of bases and by spans of raw text; each returns a
 * vector of records, which the tests compare with hand-written ones, generated sequences or a
 * reading of the plain file. For gzip data the gzip stream read on its own can be the reference.
 * Refusals need death tests, since the exit must happen in a child process. Random inputs use
 * fixed seeds, so a failure repeats.
 */
#include "fasta/fasta.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "common/gzipstream.h"
#include "tests/unit/fasta/gzipsamples.h"
#include "tests/unit/fasta/scratch.h"

namespace {

struct Rec {
    std::string name;
    std::string seq;
    uint64_t line;
    // The line takes part in equality, so a reader that returns the right bases but miscounts
    // lines still fails the tests.
    bool operator==(const Rec& o) const { return name == o.name && seq == o.seq && line == o.line; }
};

// Control bytes shown as escapes, so that a stray carriage return is visible in a failure.
std::string Shown(const std::string& s) {
    // The loop takes bytes as unsigned char; as plain char, bytes from 128 up could be negative
    // and pass the test for control bytes. A carriage return comes out as <13>.
    std::string out;
    for (unsigned char c : s) out += c < 32 ? "<" + std::to_string(c) + ">" : std::string(1, static_cast<char>(c));
    return out;
}

// gtest finds this operator by argument-dependent lookup and uses it to print the records of a
// failed comparison, so it has to stay in the namespace of Rec.
std::ostream& operator<<(std::ostream& os, const Rec& r) {
    return os << "{" << Shown(r.name) << ", \"" << Shown(r.seq) << "\", line " << r.line << "}";
}

std::vector<Rec> ReadAll(const std::string& path, size_t bufferSize = kFastaBufferSize) {
    FastaReader r;
    // The name given here starts every message of the reader, which is why the patterns of the
    // death tests begin with "test: ".
    OpenFasta(r, "test", path, bufferSize);
    std::vector<Rec> out;
    // One record object serves the whole file and is copied into the result each time, so anything
    // left over from the record before would show up as a mismatch.
    FastaRecord rec;
    while (ReadFastaRecord(r, rec)) out.push_back({rec.name, rec.seq, rec.line});
    EXPECT_FALSE(ReadFastaRecord(r, rec)) << "the end stays the end";
    return out;
}

// The same records read in pieces of at least `piece` bytes; with `skipOdd`, records 1, 3, ...
// are left after their first piece, which the next start must pass over.
std::vector<Rec> ReadInPieces(const std::string& path, size_t bufferSize, size_t piece, bool skipOdd) {
    FastaReader r;
    OpenFasta(r, "test", path, bufferSize);
    std::vector<Rec> out;
    FastaRecord rec;
    // The start call moves to the next header and fills in name and line; the bases are then
    // fetched by separate calls, as many or as few as the caller likes.
    while (StartFastaRecord(r, rec)) {
        const bool skip = skipOdd && out.size() % 2 == 1;
        std::string seq;
        // The read comes before the test of skip, so a skipped record still has one piece taken
        // from it. That leaves the reader in the middle of a sequence, the state the next start
        // must cope with. Pieces add up in seq, which is never cleared between calls.
        while (ReadFastaBases(r, seq, piece) && !skip) {
        }
        // How much the first piece of a skipped record holds depends on the piece size, so its
        // bases are left out of the comparison and only name and line count.
        out.push_back({rec.name, skip ? "" : seq, rec.line});
    }
    EXPECT_FALSE(StartFastaRecord(r, rec)) << "the end stays the end";
    return out;
}

// The same records read as text where the reader holds it, in spans of at most `most` bytes;
// the white space of the spans is dropped here, as the reader drops it.
std::vector<Rec> ReadAsText(const std::string& path, size_t bufferSize, size_t most) {
    FastaReader r;
    OpenFasta(r, "test", path, bufferSize);
    std::vector<Rec> out;
    FastaRecord rec;
    while (StartFastaRecord(r, rec)) {
        std::string seq;
        const char* text;
        // Declared outside the loop because the length is checked again after the call that
        // returns false, which must set it to 0.
        size_t n;
        while (ReadFastaText(r, text, n, most)) {
            EXPECT_GE(n, size_t(1));
            EXPECT_LE(n, most);
            // strchr also matches the terminator of its list, so a zero byte would pass for white
            // space; the second condition keeps it as sequence.
            for (size_t i = 0; i < n; i++)
                if (!std::strchr(" \t\n\v\f\r", text[i]) || text[i] == '\0') seq += text[i];
        }
        EXPECT_EQ(n, size_t(0));
        out.push_back({rec.name, seq, rec.line});
    }
    EXPECT_FALSE(StartFastaRecord(r, rec)) << "the end stays the end";
    return out;
}

// Every input is read with tiny buffers too, so that lines, headers and CRLF pairs straddle
// block boundaries.
const size_t kBufferSizes[] = {1, 2, 3, 5, 64, kFastaBufferSize};

// Each layout goes through all three ways of reading, at each buffer size, both plain and gzipped.
// With a buffer of 1 byte, every line end and every CRLF pair is split between two fills.
TEST(FastaReader, TrickyLayouts) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Rec> want;
    };
    const Case cases[] = {
        {"CRLF line ends", ">a x\r\nAC\r\nGT\r\n>b\r\nN\r\n", {{"a", "ACGT", 1}, {"b", "N", 4}}},
        {"case kept", ">a\nacGt\n", {{"a", "acGt", 1}}},
        {"empty records", ">a\n>b\n\n>c\nA", {{"a", "", 1}, {"b", "", 2}, {"c", "A", 4}}},
        {"blank lines before and inside", "\n \t\r\n>a\nAC\n\nGT\n\n", {{"a", "ACGT", 3}}},
        {"no final newline", ">a\nAC\nG", {{"a", "ACG", 1}}},
        {"name is the first word", ">  chr1\tlen=5 x\nA\n>chr2 \nC\n", {{"chr1", "A", 1}, {"chr2", "C", 3}}},
        {"white space inside lines dropped", ">a\nAC GT\tN\f\vA \r\n", {{"a", "ACGTNA", 1}}},
        {"other bytes are kept", ">a\nAC-*N>x.\n", {{"a", "AC-*N>x.", 1}}},
        {"empty input", "", {}},
        {"blank input", "\n\r\n  \n", {}},
    };
    std::string dir = ScratchDir();
    for (const Case& c : cases) {
        std::string plain = dir + "/in.fa", packed = dir + "/in.fa.gz";
        WriteFile(plain, c.text);
        // AppendGzip adds a member to a file that exists, so the packed file of the case before
        // has to go first or its records would be read again.
        std::remove(packed.c_str());
        AppendGzip(packed, c.text);
        for (size_t size : kBufferSizes) {
            EXPECT_EQ(ReadAll(plain, size), c.want) << c.what << ", buffer " << size;
            EXPECT_EQ(ReadAll(packed, size), c.want) << c.what << " (gzip), buffer " << size;
            std::vector<Rec> skipped = c.want;
            // Matches what ReadInPieces returns when it skips: records 1, 3 and so on keep name
            // and line but lose their bases. For the CRLF case, b is expected with "" in place of
            // "N".
            for (size_t i = 1; i < skipped.size(); i += 2) skipped[i].seq.clear();
            for (size_t piece : {1, 2, 1000}) {
                EXPECT_EQ(ReadInPieces(plain, size, piece, false), c.want) << c.what << ", pieces " << piece;
                EXPECT_EQ(ReadInPieces(packed, size, piece, true), skipped) << c.what << ", pieces " << piece;
                EXPECT_EQ(ReadAsText(plain, size, piece), c.want) << c.what << ", text spans " << piece;
                EXPECT_EQ(ReadAsText(packed, size, piece), c.want) << c.what << " (gzip), text spans " << piece;
            }
        }
    }
}

// Lengths 59, 60 and 61 lie on both sides of a width of 60, length 0 gives a header with no
// sequence line, and width 100000 puts each sequence on a single line.
TEST(FastaReader, AnyLineWidthGivesTheSameRecords) {
    std::mt19937 rng(7);
    const char alphabet[] = "ACGTNacgtn";
    std::vector<std::string> seqs;
    for (int len : {0, 1, 59, 60, 61, 1000, 5003}) {
        std::string s;
        for (int i = 0; i < len; i++) s += alphabet[rng() % 10];
        seqs.push_back(s);
    }
    std::string dir = ScratchDir();
    for (size_t width : {1, 7, 60, 80, 100000}) {
        std::string text;
        for (size_t i = 0; i < seqs.size(); i++) {
            text += ">r" + std::to_string(i) + " width " + std::to_string(width) + "\n";
            for (size_t at = 0; at < seqs[i].size(); at += width) text += seqs[i].substr(at, width) + "\n";
        }
        // The same text split into two gzip members, as block-compressed files are.
        std::string plain = dir + "/w.fa", packed = dir + "/w.fa.gz";
        WriteFile(plain, text);
        std::remove(packed.c_str());
        AppendGzip(packed, text.substr(0, text.size() / 2));
        AppendGzip(packed, text.substr(text.size() / 2));
        for (const std::string& path : {plain, packed}) {
            for (size_t size : {size_t(3), size_t(4096), kFastaBufferSize}) {
                for (const std::vector<Rec>& got : {ReadAll(path, size), ReadAsText(path, size, 100)}) {
                    ASSERT_EQ(got.size(), seqs.size()) << path << " width " << width;
                    // Tracks where each header should be, without reading the file again.
                    uint64_t line = 1;
                    for (size_t i = 0; i < seqs.size(); i++) {
                        EXPECT_EQ(got[i], (Rec{"r" + std::to_string(i), seqs[i], line}))
                            << path << " width " << width << " buffer " << size;
                        // One line for the header plus the sequence lines, rounded up: 61 bases at
                        // width 60 give (61 + 59) / 60 = 2, so the next header is 3 lines further
                        // on. Length 0 adds no sequence line.
                        line += 1 + (seqs[i].size() + width - 1) / width;
                    }
                }
            }
        }
    }
}

// Block-compressed files are inflated several members at a time; whatever follows (a plain
// gzip member, zero bytes) reads as the gzip stream reads it.
TEST(FastaReader, BlockCompressedReadsAsPlain) {
    std::mt19937 rng(29);
    std::string text;
    for (int r = 0; r < 25; r++) {  // 1.5 MB: more than one block of inflated text
        text += ">r" + std::to_string(r) + "\n";
        // Every 61st byte is a newline, which makes lines of 60 bases. 60000 is no multiple of 61,
        // so the last line is shorter and the newline after the loop ends it.
        for (int i = 0; i < 60000; i++) text += i % 61 == 60 ? '\n' : "ACGTN"[rng() % 5];
        text += "\n";
    }
    const std::string dir = ScratchDir(), plain = dir + "/p.fa";
    WriteFile(plain, text);
    const std::vector<Rec> want = ReadAll(plain);
    // The cut ignores record boundaries, so in the mixed file below a record runs on from the
    // block-compressed members into the plain one.
    const std::string half = text.substr(0, text.size() / 2);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"members of 65,280 bytes", Bgzf(text, 65280) + kBgzfEnd},
        {"members of 1,000 bytes, no end member", Bgzf(text, 1000)},
        {"then zero bytes", Bgzf(text, 65280) + kBgzfEnd + std::string(1000, '\0')},
    };
    for (const auto& c : cases) {
        WriteFile(dir + "/b.fa.gz", c.bytes);
        // Blocks of 4 KB hold members of 1,000 bytes but not of 65,280: zlib reads those.
        for (size_t size : {size_t(4096), kFastaBufferSize})
            EXPECT_EQ(ReadAll(dir + "/b.fa.gz", size), want) << c.what << ", buffer " << size;
    }
    // Then a plain gzip member: zlib reads on from it.
    WriteFile(dir + "/m.fa.gz", Bgzf(half, 65280));
    // The rest of the text, from where the first half stopped, goes behind the block-compressed
    // members as one ordinary gzip member.
    AppendGzip(dir + "/m.fa.gz", text.substr(half.size()));
    for (size_t size : {size_t(4096), kFastaBufferSize})
        EXPECT_EQ(ReadAll(dir + "/m.fa.gz", size), want) << "buffer " << size;
}

// Damages one member in the middle of the file, so the fault has to be noticed after good members
// and reported with the reason the gzip stream would give.
TEST(FastaReaderDeathTest, BlockCompressedFaultsAsTheGzipStreamReportsThem) {
    std::mt19937 rng(31);
    std::string text = ">a\n";
    for (int i = 0; i < 400000; i++) text += "ACGT"[rng() % 4];
    const std::string dir = ScratchDir(), packed = Bgzf(text, 65280) + kBgzfEnd;
    // The CRC-32 of the third member, and its stated length, made wrong.
    size_t third = 0;
    // Bytes 16 and 17 of a BGZF member hold its total size less one, low byte first, so 0x1b 0x00
    // means 28 bytes. Adding the size to the member's offset gives the start of the next.
    auto memberSize = [&](size_t at) {
        return (static_cast<unsigned char>(packed[at + 16]) | static_cast<unsigned char>(packed[at + 17]) << 8) + size_t(1);
    };
    // Stepping over two members leaves the offset at the start of the third.
    for (int m = 0; m < 2; m++) third += memberSize(third);
    const size_t end = third + memberSize(third);
    std::string badCrc = packed, badLength = packed;
    // A gzip member ends with 8 bytes: the CRC-32, then the length of the text, both low byte
    // first. Flipping one bit at end - 8 spoils only the CRC, and at end - 4 only the length.
    badCrc[end - 8] = static_cast<char>(badCrc[end - 8] ^ 1);
    badLength[end - 4] = static_cast<char>(badLength[end - 4] ^ 1);
    WriteFile(dir + "/crc.fa.gz", badCrc);
    EXPECT_EXIT(ReadAll(dir + "/crc.fa.gz"), testing::ExitedWithCode(1),
                "test: .*/crc.fa.gz: corrupt compressed input \\(incorrect data check\\)\n");
    WriteFile(dir + "/len.fa.gz", badLength);
    EXPECT_EXIT(ReadAll(dir + "/len.fa.gz"), testing::ExitedWithCode(1),
                "test: .*/len.fa.gz: corrupt compressed input \\(incorrect length check\\)\n");
    // The cut falls 100 bytes before the end of the third member, so its header promises more
    // bytes than the file has.
    WriteFile(dir + "/cut.fa.gz", packed.substr(0, end - 100));
    EXPECT_EXIT(ReadAll(dir + "/cut.fa.gz"), testing::ExitedWithCode(1),
                "test: .*/cut.fa.gz: compressed input ends too early\n");
    WriteFile(dir + "/trailing.fa.gz", packed + "trailing text\n");
    EXPECT_EXIT(ReadAll(dir + "/trailing.fa.gz"), testing::ExitedWithCode(1),
                "test: .*/trailing.fa.gz: corrupt compressed input \\(trailing bytes from offset " +
                    std::to_string(packed.size()) + " are not a gzip member\\)\n");
}

// What the gzip stream alone makes of a file: its text, or the refusal the reader reports for it.
struct StreamReading {
    // Turns false at the first fault, and message then holds the line the reader is expected to
    // print, without its newline.
    bool ok = true;
    std::string text, message;
};

// The path is opened here, while shown is the name put in the message, built in the reader's form
// of program, file and reason.
StreamReading ReadWithStream(const std::string& path, const std::string& shown) {
    StreamReading z;
    GzipStream g;
    EXPECT_TRUE(OpenGzipStream(g, open(path.c_str(), O_RDONLY)));
    std::vector<char> buf(1 << 16);
    for (;;) {
        // A negative count is a fault, described in g.fault, and 0 is the end of the input;
        // anything else is that many bytes of text.
        const long n = ReadGzipStream(g, buf.data(), buf.size());
        if (n < 0) {
            z.ok = false;
            z.message = "test: " + shown + ": " + g.fault;
            break;
        }
        if (n == 0) break;
        z.text.append(buf.data(), static_cast<size_t>(n));
    }
    return z;
}

// Puts a backslash before each character special in a regular expression, so that the dots of a
// path and the parentheses round a reason match only themselves.
std::string RegexQuoted(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (std::strchr(".^$|()[]{}*+?\\", c)) out += '\\';
        out += c;
    }
    return out;
}

// Plain gzip members are inflated by ISA-L; at a member it does not take, or finds wrong, the
// gzip stream (zlib) reads again from that member on. Either way the records and every
// refusal are the ones the gzip stream alone gives.
TEST(FastaReaderDeathTest, GzipReadsAsTheGzipStreamReadsIt) {
    std::mt19937 rng(17);
    std::string text;
    for (int r = 0; r < 3; r++) {
        text += ">r" + std::to_string(r) + " some words\n";
        for (int i = 0; i < 60000; i++) text += (i % 61 == 60) ? '\n' : "ACGTacgtN"[rng() % 9];
        text += '\n';
    }
    // The three records have the same length, 15 + 60000 + 1 bytes, so the first third is exactly
    // r0 and the second member starts at the header of r1.
    const std::string first = text.substr(0, text.size() / 3), second = text.substr(first.size());
    const std::string a = GzipMember(first, "in.fa", nullptr, false);
    const std::string b = GzipMember(second, nullptr, nullptr, false);
    const size_t bEnd = a.size() + b.size();
    // Works on its own copy of the bytes. The XOR flips bits 0 and 5, so the byte always changes,
    // and flipping the same offset twice would undo it.
    auto flipped = [](std::string s, size_t at) {
        s[at] = static_cast<char>(s[at] ^ 0x21);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Offsets follow the gzip layout. The fixed header is 10 bytes, with the method at 2 and the
    // flags at 3, where the flip sets a reserved bit. With the name "x" and its zero byte the
    // header CRC starts at 12. Cutting 3 bytes off the end leaves the CRC whole but only one byte
    // of the length.
    const Case cases[] = {
        {"two members", a + b},
        {"an empty member first", GzipMember("", nullptr, nullptr, false) + a + b},
        {"a member with a comment", a + GzipMember(second, nullptr, "made here", false)},
        {"a member with a header CRC", a + GzipMember(second, "x", nullptr, true)},
        {"then bytes that are no gzip data", a + b + "trailing text\n"},
        {"then one byte of gzip magic", a + b + "\x1f"},
        {"the second member's CRC wrong", flipped(a + b, bEnd - 8)},
        {"the second member's length wrong", flipped(a + b, bEnd - 2)},
        {"the header CRC wrong", flipped(a + GzipMember(second, "x", nullptr, true), a.size() + 12)},
        {"cut inside the second member's data", (a + b).substr(0, bEnd - 200)},
        {"cut inside the trailer", (a + b).substr(0, bEnd - 3)},
        {"cut inside the second header", (a + b).substr(0, a.size() + 5)},
        {"data of the second member corrupt", flipped(flipped(a + b, a.size() + 40), a.size() + 41)},
        {"a second member of an unknown method", a + flipped(b, 2)},
        {"reserved header flags", a + flipped(b, 3)},
    };
    const std::string dir = ScratchDir(), path = dir + "/g.fa.gz", plain = dir + "/g.fa";
    for (const Case& c : cases) {
        WriteFile(path, c.bytes);
        const StreamReading z = ReadWithStream(path, path);
        // No case states its own outcome: the stream's reading decides whether records or a
        // refusal are expected, at each buffer size.
        for (size_t size : {size_t(7), size_t(1000), kFastaBufferSize}) {
            if (z.ok) {
                WriteFile(plain, z.text);
                EXPECT_EQ(ReadAll(path, size), ReadAll(plain, size)) << c.what << ", buffer " << size;
                EXPECT_EQ(ReadInPieces(path, size, 333, false), ReadAll(plain, size)) << c.what << ", buffer " << size;
            } else {
                // The anchors make the pattern cover all of standard error, so an extra message,
                // say from the first decoder before zlib takes over, would fail the test.
                EXPECT_EXIT(ReadAll(path, size), testing::ExitedWithCode(1), "^" + RegexQuoted(z.message) + "\n$")
                    << c.what << ", buffer " << size;
            }
        }
    }
}

TEST(FastaReaderDeathTest, MalformedAndUnreadableInput) {
    std::string dir = ScratchDir();
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"ACGT\n>a\nAC\n", "test: .*/bad.fa:1: sequence before the first header\n"},
        {"\n\n  x\n>a\n", "test: .*/bad.fa:3: sequence before the first header\n"},
        {">a\nAC\n>\nGT\n", "test: .*/bad.fa:3: header without a name\n"},
        {">a\nAC\n> \t\r\n", "test: .*/bad.fa:3: header without a name\n"},
    };
    for (const Case& c : cases) {
        WriteFile(dir + "/bad.fa", c.text);
        EXPECT_EXIT(ReadAll(dir + "/bad.fa"), testing::ExitedWithCode(1), c.message) << c.text;
    }
    EXPECT_EXIT(ReadAll(dir + "/missing.fa"), testing::ExitedWithCode(1),
                "test: .*/missing.fa: cannot open: No such file or directory\n");
    // A directory can be opened for reading and fails only at the first read, so the message
    // differs from that for a missing file.
    EXPECT_EXIT(ReadAll(dir), testing::ExitedWithCode(1), "test: .*: cannot read: Is a directory\n");

    std::string text = ">a\n";
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; i++) text += "ACGT"[rng() % 4];
    std::string gz = dir + "/a.fa.gz";
    AppendGzip(gz, text);
    std::string packed = ReadWhole(gz);
    // Half of the packed bytes leaves the compressed data unfinished and the trailer gone.
    WriteFile(dir + "/cut.fa.gz", packed.substr(0, packed.size() / 2));
    EXPECT_EXIT(ReadAll(dir + "/cut.fa.gz"), testing::ExitedWithCode(1),
                "test: .*/cut.fa.gz: compressed input ends too early\n");
    std::string broken = packed;
    // Starts past the 10 bytes of the fixed gzip header, so the file is still taken for gzip and
    // the damage lies behind that.
    for (size_t i = 20; i < 40; i++) broken[i] = static_cast<char>(broken[i] ^ 0x5a);
    WriteFile(dir + "/broken.fa.gz", broken);
    // Which reason is given depends on how the damaged bytes happen to decode, so the pattern
    // accepts any text between the parentheses.
    EXPECT_EXIT(ReadAll(dir + "/broken.fa.gz"), testing::ExitedWithCode(1),
                "test: .*/broken.fa.gz: corrupt compressed input \\(.+\\)\n");
}

}  // namespace
