#include "src/compositionclass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "src/stats.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Four letter frequencies drawn from u, totalling 1.
void RandomLetters(std::mt19937& rng, std::uniform_real_distribution<double>& u, double* f) {
    double total = 0;
    for (int i = 0; i < 4; ++i) total += f[i] = u(rng);
    for (int i = 0; i < 4; ++i) f[i] /= total;
}

// Every word of a class has its class's composition, the classes are numbered in the order of
// their first words and know how many words they hold, and the class's expected count is the
// word-by-word product of its first word, bit for bit, for every word length and random letters.
// Long words, which keep no table of every word's class, find it from the word's letters: the
// same class as the table gives where there is one.
TEST(CompositionClasses, ClassCountsAreTheWordByWordProductsOfTheirFirstWords) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.01, 1.0);
    for (int k = 1; k <= 10; ++k) {
        CompositionClasses c;
        BuildCompositionClasses(k, c);
        ASSERT_EQ(c.classOf.empty(), k > 8) << k;
        CompositionClasses byLetters = c;
        byLetters.classOf.clear();
        const size_t classes = (size_t)(k + 1) * (k + 2) * (k + 3) / 6;
        ASSERT_EQ(c.first.size(), classes) << k;
        ASSERT_EQ(c.words.size(), classes) << k;
        std::vector<int64_t> held(classes, 0);
        for (size_t w = 0; w < ((size_t)1 << (2 * k)); ++w) {
            const uint32_t id = ClassOfWord(c, w);
            if (held[id]++ == 0) {
                ASSERT_EQ(c.first[id], (int64_t)w) << k;  // numbered by first word
            }
            ASSERT_EQ(ClassOfWord(byLetters, w), id) << k << " " << w;
            int a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
            for (int i = 0; i < k; ++i) {
                ++a[(w >> (2 * i)) & 3];
                ++b[(c.first[id] >> (2 * i)) & 3];
            }
            ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << k << " " << w;
            ASSERT_LE(c.first[id], (int64_t)w);
        }
        ASSERT_EQ(held, c.words) << k;
        for (size_t i = 1; i < classes; ++i) ASSERT_LT(c.first[i - 1], c.first[i]) << k;
        for (int trial = 0; trial < 20; ++trial) {
            double f[4];
            RandomLetters(rng, u, f);
            const double positions = 1 + (double)(rng() % 5000);
            ClassValues v;
            FillClassValues(c, f, positions, v);
            // ln P(X > 1) all at once and class by class, as a window's shared words ask for it:
            // both the bits of the Poisson tail, as is ln P(X > 0).
            ClassValues all = v;
            FillClassAboveOne(all);
            for (size_t i = 0; i < classes; ++i) {
                ASSERT_TRUE(SameBits(v.means[i], positions * ComputeWordProbIID(c.first[i], f, k)))
                    << k << " class " << i;
                ASSERT_TRUE(std::isnan(v.above[1][i]));
                ASSERT_TRUE(SameBits(v.above[0][i], PoissonLogExceedance(0, v.means[i]))) << k << " class " << i;
                const double one = ClassAboveOne(v, (uint32_t)i);
                ASSERT_TRUE(SameBits(one, all.above[1][i])) << k << " class " << i;
                ASSERT_TRUE(SameBits(one, PoissonLogExceedance(1, v.means[i]))) << k << " class " << i;
                ASSERT_TRUE(SameBits(v.above[1][i], one));
            }
        }
    }
}

// The closed form of every word's ln P(X > 0) summed, against the word-by-word sum: within
// the bound of the geometric sums, and within 1e-14 of the same terms added carefully, where every expected count lies in the series' range, and
// refused (nothing claimed) where the largest or smallest does not.
TEST(CompositionClasses, AllWordsSumInClosedFormIsTheWordByWordSum) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0.05, 1.0);
    int taken = 0, refused = 0;
    for (int k = 1; k <= 9; ++k)
        for (int trial = 0; trial < 12; ++trial) {
            double f[4];
            RandomLetters(rng, u, f);
            const double positions = 1 + (double)(rng() % 2000);
            // The word-by-word sum, and the same terms added in long double (the sum's own
            // rounding, over up to 4^9 terms, is most of their difference).
            double plain = 0.0, most = 0.0;
            long double careful = 0.0L;
            for (int64_t w = 0; w < (int64_t)1 << (2 * k); ++w) {
                const double m = positions * ComputeWordProbIID(w, f, k);
                plain += PoissonLogExceedance(0, m);
                careful += PoissonLogExceedance(0, m);
                most = std::max(most, m);
            }
            double sum = 0.0;
            if (AllWordsAboveZeroSum(k, f, positions, sum)) {
                ++taken;
                ASSERT_LE(most, 0.51) << k;
                ASSERT_NEAR(sum, plain, 1e-12 * std::fabs(plain)) << "k " << k << " positions " << positions;
                ASSERT_NEAR(sum, (double)careful, 1e-14 * std::fabs(plain)) << "k " << k << " positions " << positions;
            } else {
                ++refused;
                ASSERT_GT(most, 0.49) << k;
            }
        }
    EXPECT_GT(taken, 20);
    EXPECT_GT(refused, 10);
    double sum = 0.0;
    const double zeroA[4] = {0.0, 0.5, 0.25, 0.25};  // words of probability 0: no closed form
    EXPECT_FALSE(AllWordsAboveZeroSum(6, zeroA, 400, sum));
}

}  // namespace

// The class sums (vector lanes where the machine has them) take the plain steps: the same bits
// for every class count, including tails of 1 to 3 classes, and totals beyond 2^51.
TEST(CompositionClasses, ClassSumsTakeThePlainSteps) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-3.0, 0.5);
    for (size_t n : {1, 3, 4, 7, 35, 84, 120})
        for (int64_t weight : {1, 7, -2, 2147483647, -2147483647 - 1}) {
            const bool huge = n == 35 && weight == 2147483647;
            std::vector<double> step(n);
            std::vector<uint32_t> seen(n);
            std::vector<int64_t> total(n);
            for (size_t c = 0; c < n; ++c) {
                step[c] = u(rng);
                seen[c] = rng() % 4097;
                total[c] = (int64_t)seen[c] * weight;
                // Past the vector form's exact range: one class of a huge total.
                if (huge && c == 17) total[c] = (int64_t(1) << 53) + 1;
            }
            const double a = ClassOnceSum(step.data(), seen.data(), (double)weight, n);
            const double b = ClassTotalSum(step.data(), total.data(), n);
            if (!huge) {
                EXPECT_TRUE(SameBits(a, b)) << n << " " << weight << " " << a << " " << b;
            }
            // The plain steps, whatever the machine: lane c % 4, then (0 + 1) + (2 + 3).
            double lane[4] = {0, 0, 0, 0};
            size_t c = 0;
            for (; c + 4 <= n; c += 4)
                for (int j = 0; j < 4; ++j) lane[j] += step[c + j] * (double)total[c + j];
            for (; c < n; ++c) lane[0] += step[c] * (double)total[c];
            EXPECT_TRUE(SameBits(b, (lane[0] + lane[1]) + (lane[2] + lane[3]))) << n << " " << weight;
        }
}
