#include "common/gzipstream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "tests/unit/fasta/gzipsamples.h"
#include "tests/unit/fasta/scratch.h"

namespace {

struct Reading {
    bool whole = false;
    std::string text, fault;
};

// Reads the file through a gzip stream, `piece` bytes per call.
Reading ReadStream(const std::string& path, size_t piece) {
    Reading r;
    GzipStream s;
    if (!OpenGzipStream(s, open(path.c_str(), O_RDONLY))) {
        r.fault = s.fault;
        return r;
    }
    std::string buf(piece, '\0');
    for (;;) {
        const long n = ReadGzipStream(s, &buf[0], piece);
        if (n < 0) {
            r.fault = s.fault;
            EXPECT_EQ(ReadGzipStream(s, &buf[0], piece), -1) << "a fault stays a fault";
            return r;
        }
        if (n == 0) break;
        r.text.append(buf, 0, static_cast<size_t>(n));
    }
    r.whole = true;
    EXPECT_EQ(ReadGzipStream(s, &buf[0], piece), 0) << "the end stays the end";
    return r;
}

// Cut anywhere, the file reads whole only where whole members end; anywhere else it is
// refused as cut short, after a prefix of its text. Cut at every byte, read in pieces of
// several sizes.
TEST(GzipStream, CutAnywhereIsRefusedUnlessAtAMemberEnd) {
    const GzipSample g = ThreeMemberSample();
    const std::string dir = ScratchDir(), path = dir + "/cut.gz";
    int whole = 0;
    for (size_t cut = 0; cut <= g.bytes.size(); cut++) {
        WriteFile(path, g.bytes.substr(0, cut));
        std::string want;
        const bool wantWhole = g.WholeAt(cut, &want);
        whole += wantWhole;
        for (size_t piece : {size_t(1), size_t(7), size_t(1) << 16}) {
            // Small pieces are slow: at the named cuts and a sample of the others.
            if (piece < 64 && cut % (piece == 1 ? 97 : 13) != 0 && !g.cuts.count(cut)) continue;
            const Reading r = ReadStream(path, piece);
            ASSERT_EQ(r.whole, wantWhole) << "cut at " << cut << " of " << g.bytes.size() << ", pieces of " << piece
                                          << ": " << r.fault;
            if (wantWhole) {
                EXPECT_EQ(r.text, want) << "cut at " << cut;
            } else {
                EXPECT_EQ(r.fault, "compressed input ends too early") << "cut at " << cut;
                EXPECT_EQ(r.text, g.text.substr(0, r.text.size())) << "cut at " << cut;
            }
        }
    }
    EXPECT_EQ(whole, 4);  // the empty file and the three member ends
}

// After the last member: zero bytes pad the file; other bytes must be whole members.
TEST(GzipStream, WhatMayFollowTheLastMember) {
    const GzipSample g = ThreeMemberSample();
    const std::string n = std::to_string(g.bytes.size());
    const std::string trailing = "corrupt compressed input (trailing bytes from offset ";
    const struct {
        const char* what;
        std::string after;
        const char* fault;  // nullptr: read whole
        std::string at;     // the offset the fault names
    } cases[] = {
        {"nothing", "", nullptr, ""},
        {"zero bytes", std::string(300000, '\0'), nullptr, ""},
        {"an empty member", GzipMember("", nullptr, nullptr, false), nullptr, ""},
        {"text", "not gzip\n", "trailing", n},
        {"zero bytes, then text", std::string(5, '\0') + "x", "trailing", std::to_string(g.bytes.size() + 5)},
        {"zero bytes, then a member", std::string(5, '\0') + GzipMember("x", nullptr, nullptr, false), "trailing",
         std::to_string(g.bytes.size() + 5)},
        {"one byte of gzip magic", "\x1f", "cut", ""},
        {"two bytes of gzip magic", "\x1f\x8b", "cut", ""},
        {"one byte of gzip magic, then another byte", "\x1f\x8c", "trailing", n},
    };
    const std::string dir = ScratchDir(), path = dir + "/t.gz";
    for (const auto& c : cases) {
        WriteFile(path, g.bytes + c.after);
        for (size_t piece : {size_t(7), size_t(1) << 16}) {
            const Reading r = ReadStream(path, piece);
            if (!c.fault) {
                EXPECT_TRUE(r.whole) << c.what << ": " << r.fault;
                EXPECT_EQ(r.text, g.text) << c.what;
            } else if (std::string(c.fault) == "cut") {
                EXPECT_EQ(r.fault, "compressed input ends too early") << c.what;
            } else {
                EXPECT_EQ(r.fault, trailing + c.at + " are not a gzip member)") << c.what;
            }
        }
    }
}

TEST(GzipStream, DamagedMembersAndPlainInput) {
    const GzipSample g = ThreeMemberSample();
    auto flipped = [&](size_t at) {
        std::string s = g.bytes;
        s[at] = static_cast<char>(s[at] ^ 1);
        return s;
    };
    const std::string dir = ScratchDir(), path = dir + "/d.gz";
    const struct {
        const char* what;
        std::string bytes;
        const char* fault;
    } cases[] = {
        {"the second member's CRC-32", flipped(g.ends[1] - 8), "corrupt compressed input (incorrect data check)"},
        {"the second member's length", flipped(g.ends[1] - 1), "corrupt compressed input (incorrect length check)"},
        {"the third member's header CRC", flipped(g.ends[1] + HeaderBytes(nullptr, "made here", true) - 1),
         "corrupt compressed input (header crc mismatch)"},
        {"the first member's method", flipped(2), "corrupt compressed input (unknown compression method)"},
    };
    for (const auto& c : cases) {
        WriteFile(path, c.bytes);
        EXPECT_EQ(ReadStream(path, 1 << 16).fault, c.fault) << c.what;
    }
    // Bytes that do not start like gzip are handed out as they are, a lone 0x1f included
    // only when more follows.
    for (const std::string& plain : {std::string(">a\nACGT\n"), std::string("\x1f" "x"), std::string("\x8b\x1f")}) {
        WriteFile(path, plain);
        const Reading r = ReadStream(path, 3);
        EXPECT_TRUE(r.whole);
        EXPECT_EQ(r.text, plain);
    }
    const Reading dirRead = ReadStream(dir, 16);
    EXPECT_EQ(dirRead.fault, "cannot read: Is a directory");
}

}  // namespace
