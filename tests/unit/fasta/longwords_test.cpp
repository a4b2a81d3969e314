// Long words: the window scores found from the sliding counter's block bits (only the blocks
// both the query and the window hold words in are read, the counter keeping its bits only in
// the blocks the queries hold words in) against the same scores reading every block of a
// counter that keeps them all, for every combiner, one query and several, over records of
// sliding windows; the geometric sums, some under one weight for every word, also against the
// word-by-word sum.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fasta/kmercount.h"
#include "src/windowscore.h"

namespace {

std::vector<uint8_t> RandomCodes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> c(n);
    for (uint8_t& x : c) x = rng() % 50 == 0 ? kNotBase : (uint8_t)(rng() % 4);
    return c;
}

// Query counts: the words of a stretch of `codes`, so that windows over the same codes share
// many words with it, and a few counts of 2 or more.
std::vector<int> QueryCounts(const std::vector<uint8_t>& codes, size_t from, size_t len, int k) {
    std::vector<uint64_t> counts(WordCountSize(k), 0);
    CountWords(codes.data() + from, len, k, counts.data());
    std::vector<int> out(counts.begin(), counts.end());
    return out;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(LongWords, BlockBitsGiveTheScoresOfReadingEveryBlock) {
    std::mt19937 rng(77);
    for (int k : {9, 10}) {
        const size_t n = WordCountSize(k);
        std::vector<int> random(n);
        for (int& x : random) x = (int)(rng() % 4);
        // The geometric sum takes every word's ln P(X > 0) in closed form under one weight
        // for all: weights of 1 and of 3 as well.
        struct Case {
            Combiner c;
            int common;  // 0: the random weights
        };
        for (const Case& cs : {Case{Combiner::WholeProfile, 0}, Case{Combiner::Arithmetic, 0}, Case{Combiner::Geometric, 0},
                               Case{Combiner::Geometric, 1}, Case{Combiner::Geometric, 3}}) {
            const Combiner c = cs.c;
            const std::vector<int> weights = cs.common ? std::vector<int>(n, cs.common) : random;
            for (size_t nq : {1, 3}) {
                const std::vector<uint8_t> source = RandomCodes(rng, 6000);
                std::vector<std::vector<int>> counts1;
                std::vector<ScoreSetup> setups(nq);
                for (size_t q = 0; q < nq; ++q) {
                    counts1.push_back(QueryCounts(source, 700 * q, 600 + 300 * q, k));
                    // A word held many times by the query and the windows.
                    counts1.back()[5] = 7;
                }
                for (size_t q = 0; q < nq; ++q) {
                    ScoreSetup& s = setups[q];
                    s.combiner = c;
                    s.k = k;
                    s.counts1 = counts1[q].data();
                    s.len1 = 900;
                    s.weights = c == Combiner::WholeProfile ? nullptr : weights.data();
                    PrepareScoreSetup(s);
                }
                std::vector<const ScoreSetup*> ptrs;
                for (const ScoreSetup& s : setups) ptrs.push_back(&s);
                WindowCounter wc, all;
                wc.trackPresent = all.trackPresent = true;
                wc.trackTwice = all.trackTwice = true;
                for (const ScoreSetup& s : setups) {
                    wc.watch.resize(s.queryBlocks.size(), 0);
                    for (size_t j = 0; j < s.queryBlocks.size(); ++j) wc.watch[j] |= s.queryBlocks[j];
                }
                ScoreScratch fast, plain;
                fast.keepWordValues = plain.keepWordValues = nq > 1;
                const double letters[4] = {0.3, 0.2, 0.25, 0.25};
                Background bkg;
                bkg.letters = letters;
                size_t windows = 0;
                for (int record = 0; record < 4; ++record) {
                    // Records drawn from the query's source, with a few words made repeats.
                    std::vector<uint8_t> codes(source.begin() + 500 * record, source.begin() + 500 * record + 1500);
                    for (int j = 0; j < 30; ++j) codes[rng() % codes.size()] = (uint8_t)(rng() % 4);
                    for (int j = 0; j < 12; ++j) codes[200 + j] = 0;  // AAAA...: word 0 many times
                    StartWindows(wc, codes.data(), codes.size(), k, 400, 37 + 20 * (uint64_t)record);
                    StartWindows(all, codes.data(), codes.size(), k, 400, 37 + 20 * (uint64_t)record);
                    while (NextWindow(wc)) {
                        ASSERT_TRUE(NextWindow(all));
                        ++windows;
                        ++fast.window;
                        ++plain.window;
                        fast.windowBlocks = wc.blocks.data();
                        std::string err;
                        std::vector<double> got(nq), want(nq);
                        ScoreWindowMany(ptrs.data(), nq, wc.counts.data(), (int)wc.length, bkg, true, fast, err,
                                        wc.present.data(), nq > 1 ? wc.twice.data() : nullptr, got.data());
                        ScoreWindowMany(ptrs.data(), nq, all.counts.data(), (int)all.length, bkg, true, plain, err,
                                        all.present.data(), nq > 1 ? all.twice.data() : nullptr, want.data());
                        for (size_t q = 0; q < nq; ++q) {
                            ASSERT_TRUE(SameBits(got[q], want[q]))
                                << "k " << k << " combiner " << (int)c << " queries " << nq << " record " << record
                                << " window " << wc.start << " query " << q << ": " << got[q] << " " << want[q];
                            // One query alone, reading every block with a fresh scratch.
                            ScoreScratch alone;
                            const double one = ScoreWindow(setups[q], all.counts.data(), (int)all.length, bkg, true,
                                                           alone, err, all.present.data());
                            if (c == Combiner::Geometric) {
                                ASSERT_NEAR(got[q], one, 1e-12 * std::max(1.0, std::fabs(one)));
                                // Now and then the word-by-word sum itself (every word computed).
                                if (k == 9 && q == 0 && windows % 6 == 0) {
                                    ScoreScratch plainest;
                                    const double word = ScoreWindow(setups[q], all.counts.data(), (int)all.length,
                                                                    bkg, false, plainest, err);
                                    ASSERT_NEAR(alone.sum, plainest.sum, 1e-12 * std::fabs(plainest.sum))
                                        << "weight " << cs.common << " window " << wc.start;
                                    ASSERT_NEAR(got[q], word, 1e-12 * std::max(1.0, std::fabs(word)));
                                }
                            } else {
                                ASSERT_TRUE(SameBits(got[q], one)) << q;
                            }
                        }
                        EXPECT_EQ(err, "");
                    }
                    if (record != 1) {
                        EndWindows(wc);
                        EndWindows(all);
                    }
                }
                EXPECT_GT(windows, 40u);
            }
        }
    }
}

}  // namespace
