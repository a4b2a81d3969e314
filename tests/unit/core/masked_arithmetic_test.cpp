// The arithmetic build's word-by-word score against the scanning core.
#define ARITHMETIC_MEAN
#include <gtest/gtest.h>

#include "src/masked_compare.h"
#include "src/windowscore.h"
#include "tests/unit/core/score_fixture.h"

namespace {

TEST(ArithmeticScore, FastPathsGiveTheWordByWordBits) {
    std::mt19937 rng(33);
    for (int i = 0; i < 300; ++i) {
        // Negative values are allowed only when i % 4 is 0, which is also when the word length is
        // 1; lengths 2 to 4 get none.
        RandomWindow w = MakeRandomWindow(rng, 1 + i % 4, i % 4 == 0);
        // CompareIID's warnings are caught from stderr so they can be matched with the text
        // CoreScore collects in err.
        testing::internal::CaptureStderr();
        const double plain = masked_arithmetic::CompareIID(w.counts1.data(), w.len1, nullptr,
                                                           w.counts2.data(), w.len2, w.bkg2, w.k,
                                                           w.weights.data());
        const std::string plainErr = testing::internal::GetCapturedStderr();
        std::string err;
        EXPECT_TRUE(SameBits(CoreScore(Combiner::Arithmetic, w, false, err), plain)) << i;
        EXPECT_EQ(err, plainErr);
        // The flag speaks of the second background's letters only; the counts may still be
        // negative here.
        if (w.nonNegative) {
            std::string e2;
            EXPECT_TRUE(SameBits(CoreScore(Combiner::Arithmetic, w, true, e2), plain)) << i;
            EXPECT_EQ(e2, "");
        }
    }
}

}  // namespace
