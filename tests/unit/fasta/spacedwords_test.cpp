/*
 * Checks the counting of spaced words, the letters under the 1s of a pattern, against a slow
 * reader that takes one letter at a time. Random text goes encoded to the gathers and the sliding
 * windows, while NaiveWord reads the same text as letters, so a mistake in the encoded path shows
 * as a different word. A tally fed in pieces is compared with one count of the whole, and the
 * low-complexity mask is tried on planted repeats. Each test seeds its own generator, so its data
 * are the same on every run.
 */
#include "fasta/spacedwords.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fasta/dustmask.h"
#include "fasta/kmercount.h"
#include "fasta/spacedtally.h"
#include "fasta/spacedwindows.h"
#include "src/spacedpresets.h"

namespace {

SpacedPattern Pattern(const std::string& text) {
    std::vector<std::string> faults;
    auto p = ParseSpacedPatterns(text, false, 0, 12, 0, faults);
    EXPECT_TRUE(faults.empty()) << text << ": " << (faults.empty() ? "" : faults[0]);
    return p.at(0);
}

// Random sequence with a few bytes that are not bases.
std::string Sequence(std::mt19937& rng, size_t n) {
    std::string s;
    // About one byte in 97 is N, some 31 in 3000, so even a span of 32 misses them all about 72
    // times in 100.
    for (size_t i = 0; i < n; ++i) s += rng() % 97 == 0 ? 'N' : "ACGT"[rng() % 4];
    return s;
}

std::vector<uint8_t> Codes(const std::string& s) {
    std::vector<uint8_t> c(s.size());
    EncodeBases(s.data(), s.size(), c.data());
    return c;
}

// Plain reference: the letters at the pattern's 1 positions, read one by one; a span holding
// a byte other than A, C, G, T gives no word.
uint32_t NaiveWord(const std::string& s, size_t at, const std::string& pattern) {
    uint32_t w = 0;
    for (size_t j = 0; j < pattern.size(); ++j) {
        const size_t b = std::string("ACGT").find(s[at + j]);
        // Tested before the pattern is looked at, so an N under a 0 voids the word as well.
        if (b == std::string::npos) return kNoSpacedWord;
        // Two bits a letter, first letter highest: 101 on GAT takes G = 2, skips A, then T = 3,
        // giving 2 * 4 + 3 = 11.
        if (pattern[j] == '1') w = w * 4 + (uint32_t)b;
    }
    return w;
}

std::vector<std::string> TestPatterns(std::mt19937& rng) {
    std::vector<std::string> out = {"1", "11", "101", "111111", "11000101011", "10000000000000000000000000000001",
                                    "11111111111000000000000000000001"};
    for (const SpacedPreset& p : kSpacedPresets) {
        std::string list = p.patterns;
        // The bound is <= so that the piece after the last comma is taken. For "11,101" at goes 0,
        // 3, 7 and stops past the size of 6; left at npos, comma + 1 would wrap to 0 and start
        // over.
        for (size_t at = 0; at <= list.size();) {
            size_t comma = list.find(',', at);
            if (comma == std::string::npos) comma = list.size();
            out.push_back(list.substr(at, comma - at));
            at = comma + 1;
        }
    }
    for (int r = 0; r < 20; ++r) {  // random patterns of weight 1 to 12, spans up to 32
        const int weight = 1 + (int)(rng() % 12), span = weight + (int)(rng() % (33 - weight));
        std::string p(span, '0');
        // Both ends are 1, so a weight drawn as 1 with a longer span comes out as 2.
        p.front() = p.back() = '1';
        // A position already set is drawn again; the loop ends because the span is never less than
        // the weight.
        for (int ones = span == 1 ? 1 : 2; ones < weight;) {
            const size_t at = rng() % span;
            if (p[at] == '0') p[at] = '1', ++ones;
        }
        out.push_back(p);
    }
    return out;
}

TEST(SpacedWords, EveryPositionsWordIsTheNaiveOneByBothGathers) {
    std::mt19937 rng(31);
    const std::string seq = Sequence(rng, 3000);
    const auto codes = Codes(seq);
    for (const std::string& text : TestPatterns(rng)) {
        const SpacedPattern p = Pattern(text);
        std::vector<uint32_t> pext, runs;
        // The last argument picks the gather: true fills pext, false fills runs, and each must
        // match the naive word on its own.
        SpacedWordCodes(codes.data(), codes.size(), p, pext, true);
        SpacedWordCodes(codes.data(), codes.size(), p, runs, false);
        ASSERT_EQ(pext.size(), seq.size() - text.size() + 1) << text;
        for (size_t i = 0; i < pext.size(); ++i) {
            const uint32_t want = NaiveWord(seq, i, text);
            ASSERT_EQ(pext[i], want) << text << " at " << i;
            ASSERT_EQ(runs[i], want) << text << " at " << i;
        }
        std::vector<uint32_t> none;
        // One base fewer than the span leaves no position for a word, so the result must be empty.
        SpacedWordCodes(codes.data(), text.size() - 1, p, none);
        EXPECT_TRUE(none.empty()) << text;
    }
}

TEST(SpacedWords, SlidingWindowCountsAreEachWindowsOwn) {
    std::mt19937 rng(7);
    const std::string seq = Sequence(rng, 4000);
    const auto codes = Codes(seq);
    for (const char* text : {"10001100100101", "11000101011", "111"}) {
        const SpacedPattern p = Pattern(text);
        // Overlapping windows, windows with gaps between them, and one longer than the sequence.
        for (auto ws : std::vector<std::pair<uint64_t, uint64_t>>{{500, 50}, {300, 700}, {100, 1}, {5000, 10}}) {
            SpacedWindows sw;
            sw.trackTwice = true;
            StartSpacedWindows(sw, p, codes.data(), codes.size());
            const uint64_t W = ws.first, S = ws.second, n = codes.size();
            for (uint64_t w = 0; w < WindowCount(n, W, S); ++w) {
                const uint64_t start = w * S, len = std::min(W, n);
                // The same sw moves on from window to window, so a count not taken back when its
                // word leaves would show in the next comparison.
                MoveSpacedWindow(sw, start, len);
                std::vector<int32_t> want(WordCountSize(p.weight), 0);
                // Only words wholly inside the window count: a span of 14 in 100 bases has 87
                // starts.
                for (uint64_t i = start; i + p.length <= start + len; ++i) {
                    const uint32_t word = NaiveWord(seq, i, text);
                    if (word != kNoSpacedWord) want[word]++;
                }
                ASSERT_EQ(sw.counts, want) << text << " W " << W << " S " << S << " window " << w;
                for (size_t word = 0; word < want.size(); ++word) {
                    // One bit for each word, 64 to an element: word 70 is bit 6 of element 1.
                    ASSERT_EQ((sw.present[word / 64] >> (word % 64)) & 1, (uint64_t)(want[word] >= 1));
                    ASSERT_EQ((sw.twice[word / 64] >> (word % 64)) & 1, (uint64_t)(want[word] >= 2));
                }
            }
        }
    }
}

TEST(SpacedWords, PiecesOfAnySizeCountAsTheWhole) {
    std::mt19937 rng(3);
    const std::string seq = Sequence(rng, 5000);
    const auto codes = Codes(seq);
    const SpacedPattern p = Pattern("10101000001001001101");
    std::vector<uint64_t> whole(WordCountSize(p.weight), 0);
    CountSpacedWords(codes.data(), codes.size(), p, whole.data());
    SpacedTally t;
    StartSpacedTally(t, p);
    for (size_t at = 0; at < seq.size();) {
        // A piece may also be empty, as the remainder can be 0. The pattern spans 20, so words lie
        // across two or more pieces and the tally has to carry bases over.
        const size_t n = std::min(seq.size() - at, (size_t)(rng() % 40));  // pieces shorter than the span too
        TallySpacedText(t, seq.data() + at, n);
        at += n;
    }
    EXPECT_EQ(t.counts, whole);
    EXPECT_EQ(t.length, seq.size());
}

TEST(DustMask, MasksAPlantedTripletRepeatAndLittleElse) {
    std::mt19937 rng(11);
    std::string seq;
    for (int i = 0; i < 3000; ++i) seq += "ACGT"[rng() % 4];
    std::string cag;
    for (int i = 0; i < 30; ++i) cag += "CAG";
    // The 90 letters replace as many, so the repeat lies at 1500 to 1589 and the length stays
    // 3000.
    seq.replace(1500, cag.size(), cag);
    auto codes = Codes(seq);
    const uint64_t masked = MaskLowComplexity(codes.data(), codes.size());
    for (size_t i = 1500; i < 1500 + cag.size(); ++i) EXPECT_EQ(codes[i], kNotBase) << i;
    // The repeat and at most a few bases at its edges.
    EXPECT_GE(masked, cag.size());
    EXPECT_LE(masked, cag.size() + 10);
    // Random sequence alone: nothing.
    auto plain = Codes(seq.substr(0, 1400));
    EXPECT_EQ(MaskLowComplexity(plain.data(), plain.size()), 0u);
    // A poly-A that N interrupts is masked on both sides of it, never across.
    std::string polyA = std::string(40, 'A') + "N" + std::string(40, 'A');
    auto pa = Codes(polyA);
    // 40 and 40: the N between them is not counted as masked.
    EXPECT_EQ(MaskLowComplexity(pa.data(), pa.size()), 80u);
}

}  // namespace
