#include <gtest/gtest.h>

#include "src/compare.h"
#include "src/stats.h"
#include "src/windowscore.h"
#include "tests/unit/core/score_fixture.h"

namespace {

double Fast(Combiner c, RandomWindow& w, bool nonNegative, std::string& err) {
    ScoreSetup s;
    s.combiner = c;
    s.k = w.k;
    s.counts1 = w.counts1.data();
    s.len1 = w.len1;
    s.bkg1.letters = w.bkg1;
    s.weights = w.weights.data();
    PrepareScoreSetup(s);
    Background b2;
    b2.letters = w.bkg2;
    ScoreScratch probs;
    return ScoreWindow(s, w.counts2.data(), w.len2, b2, nonNegative, probs, err);
}

TEST(WholeProfileScore, FastPathsGiveTheWordByWordBits) {
    std::mt19937 rng(5);
    for (int i = 0; i < 400; ++i) {
        const int k = 1 + i % 4;
        RandomWindow w = MakeRandomWindow(rng, k, i % 5 == 0);
        testing::internal::CaptureStderr();
        const double plain = CompareIID(w.counts1.data(), w.len1, w.bkg1, w.counts2.data(), w.len2,
                                        w.bkg2, k);
        const std::string plainErr = testing::internal::GetCapturedStderr();
        std::string err;
        const double full = Fast(Combiner::WholeProfile, w, false, err);
        EXPECT_TRUE(SameBits(full, plain)) << i;
        EXPECT_EQ(err, plainErr) << i;
        if (w.nonNegative) {
            std::string sparseErr;
            EXPECT_TRUE(SameBits(Fast(Combiner::WholeProfile, w, true, sparseErr), plain)) << i;
            EXPECT_EQ(sparseErr, "");
        }
    }
}

TEST(WordProbTable, EveryEntryHasTheWordByWordBits) {
    std::mt19937 rng(9);
    for (int k = 0; k <= 6; ++k) {
        double f[4];
        bool nn = true;
        Letters(rng, f, false, nn);
        Background b;
        b.letters = f;
        std::vector<double> probs;
        FillWordProbTable(b, k, probs);
        ASSERT_EQ(probs.size(), (size_t)1 << (2 * k));
        for (size_t l = 0; l < probs.size(); ++l)
            ASSERT_TRUE(SameBits(probs[l], ComputeWordProbIID((int64_t)l, f, k))) << k << " " << l;
    }
}

}  // namespace
