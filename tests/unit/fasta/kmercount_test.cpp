#include "fasta/kmercount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Plain reference: looks at every start position and reads the word's letters one by one.
int Letter(char c) {
    switch (c) {
        case 'A': case 'a': return 0;
        case 'C': case 'c': return 1;
        case 'G': case 'g': return 2;
        case 'T': case 't': return 3;
        default: return -1;
    }
}

// Counts the words lying wholly inside s[from, from + len). Letters are read as base 4 digits with
// the first one highest, so GT is 2 * 4 + 3 = 11. The table has 4^k entries, one per possible
// word.
std::vector<uint64_t> NaiveCounts(const std::string& s, size_t from, size_t len, int k) {
    std::vector<uint64_t> counts(size_t(1) << (2 * k), 0);
    // Adding k on the left avoids the unsigned wrap that len - k would give for a range shorter
    // than the word. With k = 0 the loop passes len + 1 positions.
    for (size_t p = from; p + k <= from + len; p++) {
        size_t word = 0;
        bool ok = true;
        for (int j = 0; j < k; j++) {
            int b = Letter(s[p + j]);
            // A bad letter stands as 0 in the index only to keep it in range; ok stays false, so
            // the word is not counted.
            ok = ok && b >= 0;
            word = word * 4 + static_cast<size_t>(b < 0 ? 0 : b);
        }
        if (ok) counts[word]++;
    }
    return counts;
}

std::vector<uint8_t> Codes(const std::string& s) {
    std::vector<uint8_t> c(s.size());
    EncodeBases(s.data(), s.size(), c.data());
    return c;
}

// Random sequence of both cases with runs of N and stray other bytes.
std::string RandomSequence(std::mt19937& rng, size_t len) {
    std::string s;
    while (s.size() < len) {
        unsigned r = rng() % 100;
        if (r < 3) {
            // A run can be up to 40 long and overshoot len, which is why the string is cut back at
            // the end.
            s.append(1 + rng() % 40, 'N');
        } else if (r < 4) {
            s += "RYn-"[rng() % 4];
        } else {
            s += "ACGTacgt"[rng() % 8];
        }
    }
    s.resize(len);
    return s;
}

TEST(EncodeBases, OnlyACGTInEitherCaseAreBases) {
    std::string all;
    for (int c = 0; c < 256; c++) all += static_cast<char>(c);
    std::vector<uint8_t> codes = Codes(all);
    for (int c = 0; c < 256; c++) {
        int want = Letter(static_cast<char>(c));
        EXPECT_EQ(codes[c], want < 0 ? kNotBase : want) << "byte " << c;
    }
    std::string inPlace = "aCgTNx";
    // Input and output are the same buffer here, so EncodeBases must not write over a byte it has
    // yet to read.
    EncodeBases(inPlace.data(), inPlace.size(), reinterpret_cast<uint8_t*>(&inPlace[0]));
    // The length is given because the expected bytes begin with a zero, which would otherwise end
    // the literal as an empty string.
    EXPECT_EQ(inPlace, std::string("\0\1\2\3\4\4", 6));
}

TEST(CountWords, WordIndexOrderAndBrokenWords) {
    // AC, CG, GT, ac, cg count; TN, Na hold an N.
    std::vector<uint8_t> c = Codes("ACGTNacg");
    std::vector<uint64_t> counts(16, 0);
    CountWords(c.data(), c.size(), 2, counts.data());
    std::vector<uint64_t> want(16, 0);
    // Upper and lower case fall on the same index, so AC and ac together make 2.
    want[0 * 4 + 1] = 2;  // AC
    want[1 * 4 + 2] = 2;  // CG
    want[2 * 4 + 3] = 1;  // GT
    EXPECT_EQ(counts, want);
    // Counts are added, and the empty word stands at each of the n + 1 positions.
    CountWords(c.data(), c.size(), 2, counts.data());
    // The second call adds its 2 to the 2 already there; a CountWords that cleared the table first
    // would leave 2.
    EXPECT_EQ(counts[1], 4u);
    std::vector<uint64_t> empty(1, 0);
    CountWords(c.data(), c.size(), 0, empty.data());
    // Eight codes have nine positions between and around them, and the N breaks none of them
    // because an empty word holds no letter.
    EXPECT_EQ(empty[0], 9u);
    // The last word index is TT..T.
    std::vector<uint8_t> t = Codes("TTTTTTTTTTTT");
    // The largest table is allocated here, and its last entry catches an index that falls short of
    // or runs past the end. Twelve Ts hold a single word only when the word length is 12.
    std::vector<uint64_t> big(WordCountSize(kMaxWordLength), 0);
    CountWords(t.data(), t.size(), kMaxWordLength, big.data());
    EXPECT_EQ(big.back(), 1u);
}

TEST(CountWords, MatchesPlainCountingOnRandomSequences) {
    std::mt19937 rng(11);
    // Lengths 0, 1 and 5 are shorter than some of the word lengths tried, where the counts must
    // stay zero for k above the length.
    for (size_t len : {0, 1, 5, 100, 4000}) {
        std::string s = RandomSequence(rng, len);
        std::vector<uint8_t> c = Codes(s);
        for (int k = 0; k <= 7; k++) {
            std::vector<uint64_t> counts(WordCountSize(k), 0);
            CountWords(c.data(), c.size(), k, counts.data());
            std::vector<uint64_t> want = NaiveCounts(s, 0, len, k);
            if (k == 0) want[0] = len + 1;
            EXPECT_EQ(counts, want) << "len " << len << " k " << k;
        }
    }
}

// A record tallied in pieces of any size (down to empty ones) counts what counting it whole
// does: the words that straddle two pieces, runs of N longer than a block, any byte value.
TEST(WordTally, PiecesOfAnySizeCountTheWholeSequence) {
    std::mt19937 rng(17);
    std::vector<std::string> seqs;
    for (size_t len : {0, 1, 7, 100, 5000, 20000}) seqs.push_back(RandomSequence(rng, len));
    std::string bytes(3000, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() % 256);
    seqs.push_back(bytes);
    seqs.push_back(std::string(9000, 'A') + std::string(5000, 'N') + "ACGT" + std::string(4100, 'c'));
    for (const std::string& s : seqs) {
        for (int k = 0; k <= 9; k++) {
            std::vector<uint64_t> want = NaiveCounts(s, 0, s.size(), k);
            if (k == 0) want[0] = s.size() + 1;
            for (size_t most : {size_t(1), size_t(13), size_t(700), size_t(1) << 20}) {
                WordTally t;
                StartTally(t, k);
                for (size_t at = 0; at < s.size();) {
                    const size_t n = std::min(s.size() - at, static_cast<size_t>(rng() % (most + 1)));
                    TallyText(t, s.data() + at, n);
                    at += n;
                }
                FinishTally(t);
                EXPECT_EQ(t.length, s.size());
                ASSERT_EQ(std::vector<uint64_t>(t.counts.begin(), t.counts.end()), want) << "length " << s.size() << " k " << k << " pieces up to " << most;
            }
        }
    }
}

// Sequence lines tallied as they stand count what the sequence without its white space
// counts: line ends of every kind, blanks inside lines, white space at the edges of pieces.
TEST(WordTally, LinesCountTheirSequenceWithoutWhiteSpace) {
    std::mt19937 rng(23);
    const std::string blanks[] = {"\n", "\r\n", " ", "\t", "\v\f", "  \t\n\n"};
    std::vector<std::string> seqs;
    for (size_t len : {0, 1, 7, 100, 5000, 20000}) seqs.push_back(RandomSequence(rng, len));
    std::string bytes;
    while (bytes.size() < 3000) {
        const char c = static_cast<char>(rng() % 256);
        if (c != ' ' && (c < 9 || c > 13)) bytes += c;
    }
    seqs.push_back(bytes);
    seqs.push_back(std::string(9000, 'A') + std::string(5000, 'N') + "ACGT" + std::string(4100, 'c'));
    for (const std::string& s : seqs) {
        for (size_t width : {size_t(1), size_t(15), size_t(16), size_t(60), size_t(100000)}) {
            // Lines of `width` bases, each ended by one of the kinds of white space; every
            // seventh line also holds a blank inside.
            std::string text;
            for (size_t at = 0, line = 0; at < s.size(); at += width, line++) {
                std::string piece = s.substr(at, width);
                if (line % 7 == 3 && piece.size() > 1) piece.insert(piece.size() / 2, blanks[line % 6]);
                text += piece + blanks[(line * 5) % 6];
            }
            for (int k : {0, 1, 3, 6, 7, 9}) {
                std::vector<uint64_t> want = NaiveCounts(s, 0, s.size(), k);
                if (k == 0) want[0] = s.size() + 1;
                for (size_t most : {size_t(1), size_t(40), size_t(1) << 20}) {
                    WordTally t;
                    StartTally(t, k);
                    for (size_t at = 0; at < text.size();) {
                        const size_t n = std::min(text.size() - at, static_cast<size_t>(rng() % (most + 1)));
                        TallyLines(t, text.data() + at, n);
                        at += n;
                    }
                    FinishTally(t);
                    EXPECT_EQ(t.length, s.size());
                    ASSERT_EQ(std::vector<uint64_t>(t.counts.begin(), t.counts.end()), want) << "length " << s.size() << " width " << width << " k " << k
                                              << " pieces up to " << most;
                }
            }
        }
    }
}

// One tally reused record after record, as wordcount does, finished either way: a record's
// counts owe nothing to the one before, 16-bit counts are handed out only when they hold the
// counts, and a word held more often than 16 bits count comes out whole.
TEST(WordTally, NarrowCountsOfRecordAfterRecordMatchPlainCounting) {
    std::mt19937 rng(29);
    std::vector<std::string> records;
    for (size_t len : {0, 1, 2, 5, 6, 7, 100, 2003, 2003, 40000, 61440, 61441, 70000})
        records.push_back(RandomSequence(rng, len));
    records.push_back(std::string(61440, 'a'));   // one count of 61,440 - k + 1
    records.push_back(std::string(70000, 'T'));   // one count above 65,535
    records.push_back(std::string(3000, 'N') + "acgtACGT");
    records.push_back("AC");                      // shorter than most k
    for (int k = 1; k <= 8; k++) {
        WordTally t;
        for (size_t r = 0; r < records.size(); r++) {
            const std::string& s = records[r];
            std::vector<uint64_t> want = NaiveCounts(s, 0, s.size(), k);
            // Sequence lines of 60 bases, as a FASTA file holds them.
            std::string text;
            for (size_t at = 0; at < s.size(); at += 60) text += s.substr(at, 60) + "\n";
            StartTally(t, k);
            TallyLines(t, text.data(), text.size());
            EXPECT_EQ(t.length, s.size());
            const bool narrowWanted = (r + k) % 3 != 2;  // now and then the wide form, the same tally
            const bool narrow = narrowWanted ? FinishNarrowTally(t) : (FinishTally(t), false);
            std::vector<uint64_t> got;
            if (narrow)
                got.assign(t.narrow.begin(), t.narrow.end());
            else
                got.assign(t.counts.begin(), t.counts.end());
            ASSERT_EQ(got, want) << "record " << r << " of length " << s.size() << " k " << k << (narrow ? " narrow" : " wide");
            // A short record of short words takes the narrow form; a count past 16 bits cannot.
            if (narrowWanted && k <= 7 && s.size() <= 40000) {
                EXPECT_TRUE(narrow) << "record " << r << " k " << k;
            }
            if (*std::max_element(want.begin(), want.end()) > 65535) {
                EXPECT_FALSE(narrow) << "record " << r << " k " << k;
            }
        }
    }
}

TEST(WindowCount, StartsEveryShiftWhileTheWindowFits) {
    struct Case {
        uint64_t n, W, S, want;
    };
    // A sequence shorter than the window still has one window, even when empty. Otherwise the
    // count is (n - W) / S + 1 rounded down: n = 14 and n = 15 with W = 5, S = 3 both give 4,
    // since a fifth window would need 17.
    const Case cases[] = {
        {0, 5, 1, 1},   {4, 5, 2, 1},  {5, 5, 1, 1},  {6, 5, 1, 2},
        {14, 5, 3, 4},  {15, 5, 3, 4}, {16, 5, 5, 3}, {100, 10, 200, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(WindowCount(c.n, c.W, c.S), c.want) << c.n << " " << c.W << " " << c.S;
}

// The incremental windows against counting every window from scratch.
TEST(WindowCounter, SlidingCountsEqualRecounting) {
    std::mt19937 rng(5);
    for (size_t len : {0, 3, 17, 600, 2500}) {
        std::string s = RandomSequence(rng, len);
        std::vector<uint8_t> c = Codes(s);
        for (int k : {0, 1, 2, 3, 5}) {
            for (uint64_t W : {1, 2, 6, 50, 333}) {
                // The shifts cover windows that overlap a lot, overlap by one base (W - 1), touch
                // (W), and leave gaps (W + 1 and 2 * W + 7), where no base is shared with the
                // window before.
                for (uint64_t S : {uint64_t(1), uint64_t(3), W > 1 ? W - 1 : 1, W, W + 1, 2 * W + 7}) {
                    WindowCounter wc;
                    StartWindows(wc, c.data(), c.size(), k, W, S);
                    uint64_t i = 0;
                    while (NextWindow(wc)) {
                        // Only a sequence shorter than W gives a shorter window, and that one is
                        // cut to the sequence length.
                        uint64_t start = i * S, length = len < W ? len : W;
                        ASSERT_EQ(wc.start, start);
                        ASSERT_EQ(wc.length, length);
                        std::vector<uint64_t> want = NaiveCounts(s, start, length, k);
                        if (k == 0) want[0] = length + 1;
                        // The counter holds 32-bit counts, so they are widened to compare with the
                        // plain 64-bit ones.
                        std::vector<uint64_t> got(wc.counts.begin(), wc.counts.end());
                        ASSERT_EQ(got, want) << "len " << len << " k " << k << " W " << W << " S " << S << " window " << i;
                        i++;
                    }
                    EXPECT_EQ(i, len < W ? 1 : (len - W) / S + 1) << "len " << len << " W " << W << " S " << S;
                    // Asking again after the end must keep returning false.
                    EXPECT_FALSE(NextWindow(wc));
                }
            }
        }
    }
}

// The bit sets of present words and of words held twice or more kept up while sliding, against
// the counts themselves, from the first window and from a later one.
TEST(WindowCounter, PresentBitsFollowTheCounts) {
    std::mt19937 rng(13);
    for (size_t len : {0, 40, 1500}) {
        std::string s = RandomSequence(rng, len);
        std::vector<uint8_t> c = Codes(s);
        for (int k : {0, 1, 3, 4}) {
            for (uint64_t W : {5, 60, 400}) {
                for (uint64_t S : {uint64_t(1), uint64_t(7), W + 3}) {
                    // With a sequence shorter than W there is a single window, so first = 2 starts
                    // past the end and the loop below has nothing to check.
                    for (uint64_t first : {uint64_t(0), uint64_t(2)})
                    for (bool twice : {false, true}) {
                        WindowCounter wc;
                        // Both flags are set before StartWindows, so the bit sets are asked for
                        // before the first window is counted.
                        wc.trackPresent = true;
                        wc.trackTwice = twice;
                        StartWindows(wc, c.data(), c.size(), k, W, S, first);
                        uint64_t i = first;
                        while (NextWindow(wc)) {
                            // One bit per word, rounded up to whole 64-bit blocks: k = 4 has 256
                            // words in 4 blocks, and k = 0 has one word in 1 block.
                            ASSERT_EQ(wc.present.size(), (wc.counts.size() + 63) / 64);
                            if (twice) {
                                ASSERT_EQ(wc.twice.size(), wc.present.size());
                            }
                            // Every word is checked after each step, so a bit left set when a
                            // count falls to 0, or from 2 to 1, is caught at the window where it
                            // happens.
                            for (size_t w = 0; w < wc.counts.size(); w++) {
                                ASSERT_EQ((wc.present[w / 64] >> (w % 64)) & 1, wc.counts[w] >= 1 ? 1u : 0u)
                                    << "len " << len << " k " << k << " W " << W << " S " << S
                                    << " window " << i << " word " << w;
                                if (twice) {
                                    ASSERT_EQ((wc.twice[w / 64] >> (w % 64)) & 1, wc.counts[w] >= 2 ? 1u : 0u)
                                        << "len " << len << " k " << k << " W " << W << " S " << S
                                        << " window " << i << " word " << w;
                                }
                            }
                            i++;
                        }
                    }
                }
            }
        }
    }
}

TEST(WindowCounter, StartingLaterGivesTheSameWindows) {
    std::mt19937 rng(9);
    std::string s = RandomSequence(rng, 3000);
    std::vector<uint8_t> c = Codes(s);
    const int k = 4;
    const uint64_t W = 200, S = 70;
    WindowCounter all;
    StartWindows(all, c.data(), c.size(), k, W, S);
    std::vector<ZeroedVector<int32_t>> windows;
    while (NextWindow(all)) windows.push_back(all.counts);
    for (uint64_t first : {uint64_t(1), uint64_t(13), uint64_t(windows.size() - 1), uint64_t(windows.size())}) {
        WindowCounter part;
        StartWindows(part, c.data(), c.size(), k, W, S, first);
        for (uint64_t i = first; i < windows.size(); i++) {
            ASSERT_TRUE(NextWindow(part));
            EXPECT_EQ(part.start, i * S);
            EXPECT_EQ(part.counts, windows[i]) << "first " << first << " window " << i;
        }
        EXPECT_FALSE(NextWindow(part)) << "first " << first;
    }
}

// Long words: one counter over many records in turn, each ended by EndWindows (which takes the
// last window's words out instead of clearing all 4^k counts) or not, against counting every
// window afresh; the counts, the present bits, and the block bits with their summary, follow
// the window in the watched blocks (every block, or a few chosen at random) and stay 0 elsewhere.
TEST(WindowCounter, EndWindowsLeavesNothingForTheNextRecord) {
    std::mt19937 rng(21);
    for (int k : {9, 10}) {
        for (bool twice : {false, true}) {
            for (bool watchSome : {false, true}) {
                WindowCounter wc;
                wc.trackPresent = true;
                wc.trackTwice = twice;
                const size_t nblocks = BlockWords(WordCountSize(k));
                if (watchSome) {
                    wc.watch.assign(BlockWords(nblocks), 0);
                    for (int j = 0; j < 300; ++j) {
                        const size_t b = rng() % nblocks;
                        wc.watch[b / 64] |= uint64_t(1) << (b % 64);
                    }
                }
                auto watched = [&](size_t b) { return !watchSome || ((wc.watch[b / 64] >> (b % 64)) & 1); };
                for (int record = 0; record < 8; record++) {
                    const size_t len = record == 3 ? 5 : 200 + rng() % 900;
                    const std::string s = RandomSequence(rng, len);
                    const std::vector<uint8_t> c = Codes(s);
                    const uint64_t W = record % 2 ? 150 : 400, S = 1 + rng() % 120;
                    StartWindows(wc, c.data(), c.size(), k, W, S);
                    ASSERT_EQ(wc.present.size(), nblocks);
                    ASSERT_EQ(wc.blocks.size(), BlockWords(nblocks) + BlockWords(BlockWords(nblocks)));
                    uint64_t i = 0;
                    while (NextWindow(wc)) {
                        const std::vector<uint64_t> want = NaiveCounts(s, i * S, wc.length, k);
                        for (size_t w = 0; w < want.size(); w++) {
                            const bool seen = watched(w / 64);
                            ASSERT_EQ((uint64_t)wc.counts[w], seen ? want[w] : 0) << "k " << k << " record " << record << " window " << i << " word " << w;
                            ASSERT_EQ((wc.present[w / 64] >> (w % 64)) & 1, seen && want[w] >= 1 ? 1u : 0u);
                            if (twice) {
                                ASSERT_EQ((wc.twice[w / 64] >> (w % 64)) & 1, seen && want[w] >= 2 ? 1u : 0u);
                            }
                        }
                        for (size_t b = 0; b < nblocks; b++)
                            ASSERT_EQ((wc.blocks[b / 64] >> (b % 64)) & 1, wc.present[b] != 0 ? 1u : 0u) << "block " << b;
                        const uint64_t* summary = wc.blocks.data() + BlockWords(nblocks);
                        for (size_t j = 0; j < BlockWords(nblocks); j++)
                            ASSERT_EQ((summary[j / 64] >> (j % 64)) & 1, wc.blocks[j] != 0 ? 1u : 0u) << "entry " << j;
                        i++;
                    }
                    if (record % 3 != 2) EndWindows(wc);
                }
            }
        }
    }
}

}  // namespace
