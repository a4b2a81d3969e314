#include "fasta/scorefloor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Every score whose z, computed as the hits compute it, reaches min-z lies at or above the
// floor, on both sides of the edge by a few units in the last place and on wide ranges of
// medians, spreads and thresholds (negative ones too); and the floor lies close below the edge.
TEST(LeastPassingScore, NoPassingScoreBelowIt) {
    std::mt19937_64 rng(27);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    uint64_t passing = 0;
    for (int t = 0; t < 20000; ++t) {
        const double median = (unit(rng) - 0.3) * std::pow(10.0, (int)(rng() % 13) - 8);
        const double scale = 1.4826 * unit(rng) * std::pow(10.0, (int)(rng() % 13) - 10) + 1e-300;
        const double minZ = (unit(rng) - 0.2) * 10;
        const double floor = LeastPassingScore(median, scale, minZ);
        const double edge = median + minZ * scale;
        ASSERT_TRUE(std::isfinite(floor));
        EXPECT_LE(edge - floor, 2e-6 * (std::fabs(median) + std::fabs(minZ * scale)));
        double score = edge;
        for (int k = 0; k < 40; ++k) score = std::nextafter(score, -INFINITY);
        for (int k = 0; k < 80; ++k, score = std::nextafter(score, INFINITY)) {
            if (!((score - median) / scale >= minZ)) continue;
            ++passing;
            ASSERT_GE(score, floor) << "median " << median << " scale " << scale << " min-z " << minZ;
        }
    }
    EXPECT_GT(passing, 0u);
}

TEST(LeastPassingScore, NothingPassedOverWhereTheEdgeIsNotFinite) {
    EXPECT_EQ(LeastPassingScore(0.5, INFINITY, 4), -INFINITY);
    EXPECT_EQ(LeastPassingScore(1e308, 1e308, 4), -INFINITY);
    EXPECT_EQ(LeastPassingScore(NAN, 1, 4), -INFINITY);
}

// Against a plain loop, on doubles 9 bytes apart one byte in (as the spool's entries hold
// their scores), with floors at values of the set (at least is inclusive), above them all,
// below them all, and NaN among the values.
TEST(AnyAtLeast, MatchesAPlainLoop) {
    std::mt19937_64 rng(28);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (uint64_t n : {0u, 1u, 2u, 7u, 33u, 1000u}) {
        std::vector<double> v(n);
        for (double& x : v) x = unit(rng);
        if (n > 2) v[1] = NAN;
        std::vector<char> bytes(1 + 9 * n + 8);
        for (uint64_t i = 0; i < n; ++i) std::memcpy(&bytes[1 + 9 * i], &v[i], sizeof v[i]);
        std::vector<double> floors = {-INFINITY, 2.0, -1.0, INFINITY};
        for (uint64_t i = 0; i < n && i < 50; ++i) floors.push_back(v[i]);
        for (double f : floors) {
            bool want = false;
            for (double x : v) want = want || x >= f;
            EXPECT_EQ(AnyAtLeast(bytes.data() + 1, n, 9, f), want) << n << " values, floor " << f;
        }
    }
}

}  // namespace
