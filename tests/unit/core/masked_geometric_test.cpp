// The geometric build's word-by-word score against the scanning core.
#include <gtest/gtest.h>

#include <algorithm>

#include "src/masked_compare.h"
#include "src/windowscore.h"
#include "tests/unit/core/score_fixture.h"

namespace {

// The word-by-word form (every word one by one) gives the bits of the plain build; the fast
// paths add the same terms in another order and stay within the stated bound of its sum,
// printing the same four decimals except where the score lies within the bound of a
// rounding boundary.
TEST(GeometricScore, FastPathsStayWithinTheBoundOfTheWordByWordSum) {
    std::mt19937 rng(21);
    int nearBoundary = 0;
    for (int i = 0; i < 300; ++i) {
        // Up to 4096 words, as in the common scans, where the probabilities repeat most.
        RandomWindow w = MakeRandomWindow(rng, 1 + i % 6, i % 4 == 0);
        if (i % 7 == 0)
            for (int& x : w.weights) x = x ? x : 1;  // no weight-0 word: a finite score
        testing::internal::CaptureStderr();
        const double plain = masked_geometric::CompareIID(w.counts1.data(), w.len1, nullptr,
                                                          w.counts2.data(), w.len2, w.bkg2, w.k,
                                                          w.weights.data());
        const std::string plainErr = testing::internal::GetCapturedStderr();
        std::string err;
        double plainSum = 0;
        EXPECT_TRUE(SameBits(CoreScore(Combiner::Geometric, w, false, err, nullptr, nullptr, &plainSum), plain)) << i;
        EXPECT_EQ(err, plainErr);
        long long nwords = 0;
        for (int x : w.weights) nwords += x;
        const bool near = NearRoundingBoundary(plainSum, nwords);
        nearBoundary += near;
        if (w.nonNegative) {
            std::string e2;
            double sum = 0;
            const double fast = CoreScore(Combiner::Geometric, w, true, e2, nullptr, nullptr, &sum);
            EXPECT_TRUE(WithinSumBound(sum, plainSum)) << i;
            if (!near) {
                EXPECT_EQ(Printed(fast), Printed(plain)) << i;
            }
            // With the window's words marked while its row was read (no count below 0): the
            // same words in the same order.
            if (*std::min_element(w.counts2.begin(), w.counts2.end()) >= 0) {
                const std::vector<uint64_t> present = PresentBits(w.counts2);
                EXPECT_TRUE(SameBits(CoreScore(Combiner::Geometric, w, true, e2, present.data()), fast)) << i;
            }
        }
    }
    EXPECT_LE(nearBoundary, 3);  // a handful at most among 300 random windows
}

// Words longer than the letter-by-letter numbering takes (8), and up to it.
TEST(GeometricScore, LongWordsStayWithinTheBound) {
    std::mt19937 rng(31);
    for (int k = 7; k <= 9; ++k)
        for (int i = 0; i < 3; ++i) {
            RandomWindow w = MakeRandomWindow(rng, k, false);
            std::string err;
            double plainSum = 0, sum = 0;
            CoreScore(Combiner::Geometric, w, false, err, nullptr, nullptr, &plainSum);
            const std::vector<uint64_t> present = PresentBits(w.counts2);
            CoreScore(Combiner::Geometric, w, true, err, present.data(), nullptr, &sum);
            EXPECT_TRUE(WithinSumBound(sum, plainSum)) << k << " " << i;
        }
}

// A query count below 0 where the window holds the word once: its cmin is the query's count,
// whichever way the words are found.
TEST(GeometricScore, AQueryCountBelow0MeetsAWindowCountOf1) {
    std::mt19937 rng(29);
    for (int i = 0; i < 40; ++i) {
        RandomWindow w = MakeRandomWindow(rng, 2 + i % 4, false);
        const size_t l = rng() % w.counts1.size();
        w.counts1[l] = -1 - (int)(rng() % 3);
        w.counts2[l] = 1;
        const double plain = masked_geometric::CompareIID(w.counts1.data(), w.len1, nullptr,
                                                          w.counts2.data(), w.len2, w.bkg2, w.k,
                                                          w.weights.data());
        std::string err;
        double plainSum = 0, listSum = 0, bitsSum = 0;
        CoreScore(Combiner::Geometric, w, false, err, nullptr, nullptr, &plainSum);
        const std::vector<uint64_t> present = PresentBits(w.counts2);
        const double list = CoreScore(Combiner::Geometric, w, true, err, nullptr, nullptr, &listSum);
        const double bits = CoreScore(Combiner::Geometric, w, true, err, present.data(), nullptr, &bitsSum);
        EXPECT_TRUE(SameBits(list, bits)) << i;
        EXPECT_TRUE(WithinSumBound(bitsSum, plainSum)) << i;
        long long nwords = 0;
        for (int x : w.weights) nwords += x;
        if (!NearRoundingBoundary(plainSum, nwords)) {
            EXPECT_EQ(Printed(bits), Printed(plain)) << i;
        }
    }
}

TEST(GeometricScore, OneSharedWordFarAboveItsMeanKeepsTheScoreFinite) {
    // Query and window both hold word AAA 12 times where the window expects 0.04 of it.
    RandomWindow w;
    w.k = 3;
    w.counts1.assign(64, 0);
    w.counts2.assign(64, 0);
    w.weights.assign(64, 1);
    w.counts1[0] = w.counts2[0] = 12;
    w.len1 = w.len2 = 300;
    const double f[4] = {0.05, 0.3, 0.35, 0.3};
    std::copy(f, f + 4, w.bkg2);
    std::string err;
    const double score = CoreScore(Combiner::Geometric, w, true, err);
    // 1 - P(X <= 12) is 0 in doubles; the true exceedance is about 2.7e-28.
    EXPECT_GT(score, 0.5);
    EXPECT_LT(score, 1.0);
}

}  // namespace
