// The logarithm and the closed-form tails: accuracy, and the same bits in every form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "src/fastexp.h"
#include "src/fastlog.h"
#include "src/poissontail.h"
#include "src/stats.h"

namespace {

// Compares the stored bytes, so 0.0 and -0.0 count as different, as do two NaNs with different
// bits.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The distance is measured in gaps between |b| and the next double above it, with b the reference
// value. At b = 0 that gap is about 5e-324, so a bound of 1 leaves almost no room besides an exact
// 0.
double UlpsApart(double a, double b) {
    return std::fabs(a - b) / (std::nextafter(std::fabs(b), INFINITY) - std::fabs(b));
}

TEST(FastLog, WithinOneUlpOfTheLibraryLog) {
    std::mt19937_64 rng(5);
    EXPECT_TRUE(SameBits(FastLog(1.0), 0.0));
    // These include the smallest subnormal, the smallest normal and the largest finite double, and
    // values at the square roots of one half and of two.
    for (double x : {5e-324, 1e-310, 2.2250738585072014e-308, 0.5, 0.70710678118654752,
                     1.4142135623730951, 2.0, 1e300, 1.7976931348623157e308}) {
        EXPECT_LE(UlpsApart(FastLog(x), std::log(x)), 1.0) << x;
    }
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = rng() % 0x7ff0000000000000ull;  // every positive finite double
        double x;
        std::memcpy(&x, &bits, sizeof x);
        // Random bit patterns seldom fall near 1, so every second round takes a value from 1 up to
        // 2 and scales it down by up to 39 powers of two.
        if (i % 2) x = std::ldexp(1.0 + (double)(rng() % 1000000) * 1e-6, -(int)(rng() % 40));
        // The all-zero pattern can be drawn too, and its logarithm is not finite.
        if (x == 0) continue;
        EXPECT_LE(UlpsApart(FastLog(x), std::log(x)), 1.0) << x;
    }
}

TEST(FastExp, WithinOneUlpOfTheLibraryExp) {
    std::mt19937_64 rng(6);
    EXPECT_TRUE(SameBits(FastExp(0.0), 1.0));
    // The largest finite double has a logarithm of about 709.78, so 709.8 must overflow; -746 lies
    // below the logarithm of the smallest subnormal and must give 0.
    EXPECT_TRUE(std::isinf(FastExp(709.8)));
    EXPECT_EQ(FastExp(-746.0), 0.0);
    EXPECT_TRUE(std::isnan(FastExp(NAN)));
    for (int i = 0; i < 300000; ++i) {
        double x = (double)(rng() % 2000000001) / 1e6 - 1000.0;  // both ends, subnormals too
        // A third of the rounds stay within -1 to 1, and the next line gives another third
        // non-negative values scaled down by up to 79 powers of two. The rest keep the wide range
        // from -1000 to 1000.
        if (i % 3 == 0) x = (double)(rng() % 2000001) / 1e6 - 1.0;
        if (i % 3 == 1) x = std::ldexp((double)(rng() % 1000000), -(int)(rng() % 80));
        const double want = std::exp(x), got = FastExp(x);
        // Counting ulps fails at infinity, where the difference is NaN, and would let a tiny value
        // pass for 0, so these results must match exactly.
        if (want == 0 || std::isinf(want)) {
            EXPECT_EQ(got, want) << x;
        } else {
            EXPECT_LE(UlpsApart(got, want), 1.0) << x;
        }
    }
}

TEST(PoissonNoneMany, GivesTheOneByOneBitsForEveryMean) {
    std::mt19937_64 rng(10);
    std::vector<double> means;
    for (int i = 0; i < 4000; ++i) {
        double m = (double)(rng() % 1000000) / 1e4;
        switch (rng() % 12) {
            case 0: m = -m; break;
            case 1: m = 699.9 + (double)(rng() % 2000) / 100; break;  // about the vector bound
            case 2: m = 750.0; break;
            case 3: m = NAN; break;
            case 4: m = -INFINITY; break;
            default: break;
        }
        means.push_back(m);
    }
    // The short run of 7 is odd, so no even vector width divides it and leftover elements get
    // tested as well.
    for (size_t n : {means.size(), (size_t)7}) {
        std::vector<double> out(n);
        PoissonNoneMany(means.data(), out.data(), n);
        for (size_t i = 0; i < n; ++i) {
            const double one = PoissonNone(means[i]);
            // Two NaNs count as equal whatever their bits.
            EXPECT_TRUE(SameBits(out[i], one) || (std::isnan(out[i]) && std::isnan(one))) << means[i];
        }
    }
}

TEST(PoissonLogAboveZeroMany, GivesTheOneByOneBitsForEveryMean) {
    std::mt19937_64 rng(9);
    std::vector<double> means;
    for (int i = 0; i < 4000; ++i) {
        double m = (double)(rng() % 1000000) / 1e6 * 0.8;  // mostly inside the closed forms
        switch (rng() % 16) {
            case 0: m = 0.0; break;
            case 1: m = -m; break;
            case 2: m = 1e-310; break;
            case 3: m = NAN; break;
            case 4: m = INFINITY; break;
            // The bound itself lies outside the closed forms: the check on logs below expects a
            // kept logarithm only for means strictly under it.
            case 5: m = kClosedTailMean; break;
            case 6: m *= 30; break;
            default: break;
        }
        means.push_back(m);
    }
    auto same = [](double a, double b) { return SameBits(a, b) || (std::isnan(a) && std::isnan(b)); };
    // With 4000 means the last length is 4001 % 4000 = 1, so the runs are 4000, 3 and 1 long.
    for (size_t n : {means.size(), (size_t)3, (size_t)4001 % means.size()}) {
        std::vector<double> out(n), logs(n), above1(n);
        // This call fills logs, which the next one reads, so their order matters.
        PoissonLogAboveZeroMany(means.data(), out.data(), logs.data(), n);
        // ln P(X > 1) made from the logarithms kept on the way.
        PoissonLogAboveOneGivenLogs(means.data(), logs.data(), above1.data(), n);
        for (size_t i = 0; i < n; ++i) {
            const double m = means[i];
            EXPECT_TRUE(same(out[i], PoissonLogExceedance(0, m))) << m;
            // Means that are zero, negative, NaN or at least kClosedTailMean leave NaN in their
            // slot instead of a logarithm.
            EXPECT_TRUE(same(logs[i], m > 0 && m < kClosedTailMean ? FastLog(m) : NAN)) << m;
            EXPECT_TRUE(same(above1[i], PoissonLogExceedance(1, m))) << m;
            // The logarithm passed in may be that NaN, and the result must still equal the one
            // worked out from the mean alone.
            for (int cmin : {0, 1, 2, 3})
                EXPECT_TRUE(same(PoissonLogExceedanceGivenLog(cmin, m, logs[i]), PoissonLogExceedance(cmin, m)))
                    << cmin << " " << m;
        }
        // Both in one pass: the same bits.
        std::vector<double> zero2(n), one2(n), logs2(n);
        // The combined pass writes to vectors of its own, so the earlier results stay intact for
        // the comparison.
        PoissonLogAboveZeroOneMany(means.data(), zero2.data(), one2.data(), logs2.data(), n);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_TRUE(same(zero2[i], out[i])) << means[i];
            EXPECT_TRUE(same(logs2[i], logs[i])) << means[i];
            EXPECT_TRUE(same(one2[i], above1[i])) << means[i];
        }
    }
}

}  // namespace
