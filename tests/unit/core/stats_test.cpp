#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "src/stats.h"

namespace {

// The defining nested form: every term rebuilt from 1.
double NestedPoisson(int x, double mean) {
    // The quotient mean / k is taken before the product; another order would round differently and
    // break the bit comparisons. With x = 2 and mean = 1 the terms are 1, 1 and 0.5, so 2.5 / e =
    // 0.9197. A negative x runs no loop and leaves the sum at 0.
    double sum = 0;
    for (int j = 0; j <= x; ++j) {
        double term = 1;
        for (int k = 1; k <= j; ++k) term = term * (mean / k);
        sum += term;
    }
    return sum / FastExp(mean);
}

// Stricter than ==: it tells 0.0 from -0.0, and a NaN equals a NaN only when their bits match.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PoissonDistribution, KnownValues) {
    EXPECT_EQ(PoissonDistribution(-1, 3.0), 0.0);
    EXPECT_EQ(PoissonDistribution(-5, -2.0), 0.0);
    EXPECT_DOUBLE_EQ(PoissonDistribution(0, 1.0), 0.36787944117144233);
    EXPECT_DOUBLE_EQ(PoissonDistribution(2, 1.0), 0.9196986029286058);
    // With mean 0 only the term for j = 0 is nonzero, so the sum is 1 whatever the count.
    for (int x : {0, 1, 7, 1000}) EXPECT_EQ(PoissonDistribution(x, 0.0), 1.0);
}

TEST(PoissonDistribution, SameBitsAsTheNestedSumUpToTheOverflowBound) {
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        // The cast comes before the subtraction because rng() is unsigned; x runs from -2 to 397.
        const int x = (int)(rng() % 400) - 2;
        const double mean = (rng() % 2 ? 1.0 : -1.0) * std::ldexp((double)(rng() % 100000), -10) +
                            (i % 3 == 0 ? 600.0 * (rng() % 100) / 100.0 : 0.0);
        if (mean > kExpOverflowMean) continue;
        EXPECT_TRUE(SameBits(PoissonDistribution(x, mean), NestedPoisson(x, mean)))
            << "x=" << x << " mean=" << mean;
    }
    // e^709.78 is just below the largest double, so this is nearly the last mean for which
    // dividing by the exponential works.
    EXPECT_TRUE(SameBits(PoissonDistribution(700, 709.78), NestedPoisson(700, 709.78)));
}

TEST(PoissonDistribution, LargeCountsEndWithoutWalkingEveryTerm) {
    // A count far above the mean: the sum is settled long before x.
    EXPECT_TRUE(SameBits(PoissonDistribution(2000000000, 3.5), NestedPoisson(200, 3.5)));
    // At INT_MAX a plain int loop with j <= x could never end, since j cannot pass x.
    EXPECT_EQ(PoissonDistribution(2147483647, 0.0), 1.0);
}

// e^mean is no longer finite as a double here, so the sum cannot simply be divided by it.
TEST(PoissonDistribution, MeansBeyondTheOverflowBoundAreSummedSoundly) {
    EXPECT_NEAR(PoissonDistribution(700, 720.0), 0.23459448, 1e-8);
    EXPECT_NEAR(PoissonDistribution(720, 720.0), 0.50991004, 1e-8);
    // Tested as a ratio: against an absolute tolerance, a result of 0 would pass too.
    EXPECT_NEAR(PoissonDistribution(10, 710.0) / 4.07277e-287, 1.0, 1e-5);
    EXPECT_EQ(PoissonDistribution(-1, 800.0), 0.0);
    EXPECT_LE(PoissonDistribution(100000, 800.0), 1.0);
    EXPECT_NEAR(PoissonDistribution(100000, 800.0), 1.0, 1e-15);
    EXPECT_EQ(PoissonDistribution(5, INFINITY), 0.0);
}

TEST(PoissonBelow, IsTheDistributionOneBelowForEveryCount) {
    for (double mean : {0.0, 0.5, 3.0, -2.0, 800.0})
        for (int cmin : {INT_MIN, -7, 0, 1, 2, 40}) {
            // INT_MIN - 1 would overflow, so counts of 0 or less map to -1, whose distribution is
            // 0.
            const double want = cmin <= 0 ? PoissonDistribution(-1, mean) : PoissonDistribution(cmin - 1, mean);
            EXPECT_TRUE(SameBits(PoissonBelow(cmin, mean), want)) << cmin << " " << mean;
        }
    EXPECT_EQ(PoissonBelow(INT_MIN, 2.0), 0.0);
}

// The closed form of two terms against the sum, over the means a window takes and beyond
// (negative, zero, tiny, past the overflow bound, infinite, NaN).
TEST(PoissonBelowTwo, SameBitsAsTheDistributionAtOne) {
    std::mt19937 rng(11);
    std::vector<double> means = {0.0, -0.0, 1e-300, 0.5, 1.0, -2.0, 708.9, 709.78, 720.0, 1e6, INFINITY, NAN};
    for (int i = 0; i < 3000; ++i) means.push_back(std::ldexp((double)(rng() % 1000000), -(int)(rng() % 40)));
    for (double mean : means)
        EXPECT_TRUE(SameBits(PoissonBelowTwo(mean), PoissonDistribution(1, mean))) << mean;
}

TEST(PoissonMinAndFactorial, EdgeValues) {
    EXPECT_EQ(PoissonMin(0, 2.0, 3.0), 1.0);
    EXPECT_EQ(PoissonMin(-3, 2.0, 3.0), 1.0);
    // Both counts must reach 1: (1 - e^-2)(1 - e^-3) is about 0.8216.
    EXPECT_DOUBLE_EQ(PoissonMin(1, 2.0, 3.0), (1 - 1 / std::exp(2.0)) * (1 - 1 / std::exp(3.0)));
    EXPECT_EQ(Factorial(-1), 0.0);
    EXPECT_EQ(Factorial(0), 1.0);
    EXPECT_EQ(Factorial(5), 120.0);
    // 170! is the last factorial that fits in a double.
    EXPECT_TRUE(std::isinf(Factorial(171)));
    EXPECT_TRUE(std::isinf(Factorial(2147483647)));
}

TEST(PoissonLogExceedance, KeepsTinyTailsAndTheCommonCaseBitForBit) {
    // 1 - P(X <= 10) for mean 0.1 cancels to 0; the true tail is 2.2858e-19.
    // References: the tails summed in exact rational arithmetic.
    EXPECT_NEAR(PoissonLogExceedance(10, 0.1), -42.922381038115056, 1e-10);
    EXPECT_NEAR(PoissonLogExceedance(60, 2.0), -152.4242970501757, 1e-9);
    EXPECT_NEAR(PoissonLogExceedance(3, 2.0), std::log(1 - NestedPoisson(3, 2.0)), 1e-12);
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i) {
        const int cmin = (int)(rng() % 30) - 1;
        const double mean = (rng() % 3000) / 100.0 - (i % 10 == 0 ? 5 : 0);
        const double below = PoissonDistribution(cmin, mean);
        // Up to 0.5 the subtraction 1 - below loses little, so the plain logarithm is expected bit
        // for bit; above it, the tail is compared within a tolerance.
        if (mean > 0 && below > 0.5) {
            // The direct sum agrees with the subtraction wherever the latter keeps digits.
            if (1 - below > 1e-6) {
                EXPECT_NEAR(PoissonLogExceedance(cmin, mean), std::log(1 - below), 1e-8);
            }
        } else {
            // A negative mean can make below exceed 1, and the logarithm is then NaN, whose bits
            // need not match.
            const double lit = std::log(1.0 - below);
            const double got = PoissonLogExceedance(cmin, mean);
            EXPECT_TRUE(SameBits(got, lit) || (std::isnan(got) && std::isnan(lit)))
                << cmin << " " << mean;
        }
    }
    EXPECT_EQ(PoissonLogExceedance(3, 0.0), -INFINITY);  // mean 0: P(X > c) is exactly 0
}

TEST(PoissonLogExceedance, ShortcutsForTheCommonCountsAgreeWithTheDirectForms) {
    // cmin 0: ln(1 - e^-m), which -expm1 keeps exact to an ulp at every size of m.
    for (double m = 1e-300; m < 0.75; m *= 1.37) {
        const double want = std::log(-std::expm1(-m));
        EXPECT_NEAR(PoissonLogExceedance(0, m), want, 4e-16 * std::fabs(want)) << m;
    }
    // cmin 1: 1 - e^-m (1 + m) keeps its digits well enough from m = 0.05; below, the series
    // ln(m^2/2) - m + m/3 + m^2/36 + m^3/810 is the reference.
    for (double m = 0.05; m < 1.8; m *= 1.05) {
        const double want = std::log(-std::expm1(-m) - m * std::exp(-m));
        EXPECT_NEAR(PoissonLogExceedance(1, m), want, 1e-13 * std::fabs(want)) << m;
    }
    for (double m = 1e-200; m < 1e-3; m *= 7.3) {
        const double want = 2 * std::log(m) - std::log(2.0) - m + m / 3 + m * m / 36 + m * m * m / 810;
        EXPECT_NEAR(PoissonLogExceedance(1, m), want, 1e-15 * std::fabs(want)) << m;
    }
    // cmin 2: against the tail summed from its first term in long double.
    for (double m = 1e-100; m < 0.69; m *= 1.9) {
        // The first term, m^3/6, is factored out and added back as logarithms, so the sum starts
        // at 1 and goes on with m/4, then m^2/20.
        long double term = 1, sum = 0;
        for (int j = 3; j < 60; ++j) {
            term = j == 3 ? 1.0L : term * (long double)m / j;
            sum += term;
        }
        const double want = (double)(3 * std::log((long double)m) - m - std::log(6.0L) + std::log(sum));
        EXPECT_NEAR(PoissonLogExceedance(2, m), want, 1e-15 * std::fabs(want)) << m;
    }
    // The two sides of each shortcut's bound meet.
    for (double m : {0.69, 1.0, 1.6}) {
        for (int c : {0, 1, 2}) {
            // The neighbouring double below m: a larger gap than rounding would show a step
            // between two methods.
            const double a = PoissonLogExceedance(c, std::nextafter(m, 0.0));
            const double b = PoissonLogExceedance(c, m);
            EXPECT_NEAR(a, b, 1e-14 * std::fabs(b)) << c << " " << m;
        }
    }
}

TEST(ComputeWordProbIID, MultipliesFromTheLastLetter) {
    const double bkg[4] = {0.1, 0.2, 0.3, 0.4};
    // The index holds the letters as base-4 digits, the last one lowest: 6 = 1*4 + 2, so bkg[2] is
    // multiplied in before bkg[1].
    EXPECT_TRUE(SameBits(ComputeWordProbIID(6, bkg, 2), 1.0 * bkg[2] * bkg[1]));
    EXPECT_EQ(ComputeWordProbIID(12345, bkg, 0), 1.0);
    EXPECT_TRUE(SameBits(ComputeWordProbIID(27, bkg, 4), 1.0 * bkg[3] * bkg[2] * bkg[1] * bkg[0]));
}

}  // namespace
