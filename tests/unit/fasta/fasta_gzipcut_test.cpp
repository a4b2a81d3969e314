// A gzip FASTA file cut short is refused on every path of the reader: a regular file (ISA-L for
// plain members, zlib for the others), a block-compressed (BGZF) file (members inflated side by
// side, then zlib), and standard input holding either (zlib alone).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>

#include "common/fatal.h"
#include "fasta/fasta.h"
#include "tests/unit/fasta/gzipsamples.h"
#include "tests/unit/fasta/scratch.h"

namespace {

struct Thrown {
    std::string message;
};
[[noreturn]] void Throw(const std::string& message) { throw Thrown{message}; }

// The records the reader gives for the file (or for standard input holding it), as FASTA
// text, or "refused: " and its message.
std::string ReadBack(const std::string& path, bool asStdin, size_t buffer) {
    const int saved = asStdin ? dup(STDIN_FILENO) : -1;
    if (asStdin) {
        const int fd = open(path.c_str(), O_RDONLY);
        dup2(fd, STDIN_FILENO);
        close(fd);
    }
    std::string out;
    const FatalHandler before = SetFatalHandler(Throw);
    try {
        FastaReader r;
        OpenFasta(r, "test", asStdin ? "-" : path, buffer);
        FastaRecord rec;
        while (ReadFastaRecord(r, rec)) out += ">" + rec.name + "\n" + rec.seq + "\n";
    } catch (const Thrown& t) {
        out = "refused: " + t.message;
    }
    SetFatalHandler(before);
    if (asStdin) {
        dup2(saved, STDIN_FILENO);
        close(saved);
    }
    return out;
}

TEST(FastaReader, CutGzipIsRefusedOnEveryPath) {
    const struct {
        const char* what;
        GzipSample sample;
    } samples[] = {
        {"three members", ThreeMemberSample()},
        {"BGZF", BgzfSample(1500)},
    };
    const std::string dir = ScratchDir(), path = dir + "/cut.fa.gz", plain = dir + "/whole.fa";
    for (const auto& s : samples) {
        const GzipSample& g = s.sample;
        int refused = 0, whole = 0;
        for (size_t cut : g.cuts) {
            if (cut == 0 || cut > g.bytes.size()) continue;
            WriteFile(path, g.bytes.substr(0, cut));
            std::string text;
            const bool wantWhole = g.WholeAt(cut, &text);
            WriteFile(plain, text);
            for (bool asStdin : {false, true}) {
                const std::string want = wantWhole ? ReadBack(plain, false, kFastaBufferSize)
                                                   : "refused: test: " + (asStdin ? std::string("stdin") : path) +
                                                         ": compressed input ends too early";
                for (size_t buffer : {size_t(4096), kFastaBufferSize})
                    EXPECT_EQ(ReadBack(path, asStdin, buffer), want)
                        << s.what << " cut at " << cut << " of " << g.bytes.size() << (asStdin ? ", stdin" : ", file")
                        << ", buffer " << buffer;
            }
            (wantWhole ? whole : refused)++;
        }
        EXPECT_GT(refused, 50) << s.what;
        EXPECT_EQ(whole, static_cast<int>(g.ends.size())) << s.what << ": the cuts at the member ends read whole";
    }
}

// A member larger than ISA-L's read-ahead of the file, cut at random points: where ISA-L stops
// short of the cut, zlib reads the member again, and the cut is still found.
TEST(FastaReader, CutLargeMemberIsRefused) {
    const std::string text = RandomFasta(47, 8, 700000, "big");
    std::mt19937 rng(47);
    const std::string packed = GzipMember(text, "big.fa", nullptr, false);
    ASSERT_GT(packed.size(), size_t(3) << 19);
    const std::string dir = ScratchDir(), path = dir + "/cut.fa.gz";
    for (int i = 0; i < 12; i++) {
        const size_t cut = 10 + rng() % (packed.size() - 10);
        WriteFile(path, packed.substr(0, cut));
        EXPECT_EQ(ReadBack(path, false, kFastaBufferSize), "refused: test: " + path + ": compressed input ends too early")
            << "cut at " << cut << " of " << packed.size();
    }
}

}  // namespace
