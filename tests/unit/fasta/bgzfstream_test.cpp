// BGZF output through OutputFile: what zlib reads back, member by member, is what was written,
// for text that compresses and bytes that do not, written in pieces of any size.
#include "common/bgzfstream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "common/outputfile.h"
#include "scratch.h"

namespace {

// Inflates every gzip member in turn; counts the members.
std::string Gunzip(const std::string& data, int& members) {
    std::string out;
    members = 0;
    size_t at = 0;
    while (at < data.size()) {
        z_stream z{};
        EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
        z.avail_in = (uInt)(data.size() - at);
        char buf[1 << 16];
        int r;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            r = inflate(&z, Z_NO_FLUSH);
            out.append(buf, sizeof buf - z.avail_out);
        } while (r == Z_OK);
        EXPECT_EQ(r, Z_STREAM_END) << "member " << members << " at " << at;
        if (r != Z_STREAM_END) break;
        at = data.size() - z.avail_in;
        inflateEnd(&z);
        ++members;
    }
    return out;
}

TEST(BgzfStream, ReadsBackAsWrittenInBlocksOfAtMost64K) {
    const std::string dir = ScratchDir();
    std::mt19937_64 rng(29);
    for (int kind = 0; kind < 3; ++kind) {
        std::string text;
        // Text that compresses, bytes that do not, and nothing at all.
        const size_t n = kind == 2 ? 0 : 300000 + rng() % 70000;
        for (size_t i = 0; i < n; ++i) text += kind == 0 ? "ACGT\t\n"[rng() % 6] : (char)(rng() & 0xff);
        OutputFile o;
        OpenOutput(o, "test", dir + "/out.gz");
        for (size_t at = 0; at < n;) {
            const size_t piece = std::min<size_t>(n - at, 1 + rng() % 100000);
            WriteOutput(o, text.data() + at, piece);
            at += piece;
        }
        CommitOutput(o);
        const std::string data = ReadWhole(dir + "/out.gz");
        int members = 0;
        EXPECT_EQ(Gunzip(data, members), text) << "kind " << kind;
        // One member per 65,280 bytes of text, and the empty one at the end.
        EXPECT_EQ(members, (int)((n + 65279) / 65280) + 1) << "kind " << kind;
        for (size_t at = 0; at + 18 <= data.size();) {
            const size_t size = 1 + ((unsigned char)data[at + 16] | (unsigned char)data[at + 17] << 8);
            ASSERT_LE(size, 65536u);
            at += size;
        }
    }
    // A name without .gz, or with the compression turned off, stays as written.
    OutputFile plain;
    plain.gzipByName = false;
    OpenOutput(plain, "test", dir + "/spool.gz");
    WriteOutput(plain, "abc", 3);
    CommitOutput(plain);
    EXPECT_EQ(ReadWhole(dir + "/spool.gz"), "abc");
}

}  // namespace
