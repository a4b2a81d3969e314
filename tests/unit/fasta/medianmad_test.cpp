#include "fasta/medianmad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fasta/hits.h"
#include "fasta/kmercount.h"
#include "hitreference.h"

namespace {

// Plain reference: sort, take the middle (or the mean of the two middle values), then the same
// for the absolute deviations.
MedianMad Reference(const std::vector<double>& v) {
    MedianMad r;
    r.count = v.size();
    if (v.empty()) return r;
    r.median = SortedMedian(v);
    std::vector<double> dev;
    for (double x : v) dev.push_back(std::fabs(x - r.median));
    r.mad = SortedMedian(dev);
    return r;
}

// Hands the values over in blocks of `block`, as a spool reader does, and counts the passes.
ValueBlocks Blocks(const std::vector<double>& v, size_t block, int* passes) {
    return [&v, block, passes](const std::function<void(const double*, size_t)>& take) {
        ++*passes;
        for (size_t i = 0; i < v.size(); i += block) take(v.data() + i, std::min(block, v.size() - i));
    };
}

void ExpectSame(const std::vector<double>& v, size_t block) {
    int passes = 0;
    const MedianMad got = ExactMedianMad(Blocks(v, block, &passes), v.size());
    const MedianMad want = Reference(v);
    EXPECT_EQ(got.count, want.count);
    // Bit for bit: the selection picks values, it computes nothing but the same two means.
    EXPECT_EQ(got.median, want.median) << v.size() << " values";
    EXPECT_EQ(got.mad, want.mad) << v.size() << " values";
    EXPECT_LE(passes, 8);
}

TEST(ExactMedianMad, MatchesASortOnRandomScores) {
    std::mt19937_64 rng(16);
    std::uniform_real_distribution<double> score(0.0, 1.0);
    // Odd and even counts, one value, two; block sizes that do and do not divide them.
    for (size_t n : {1u, 2u, 3u, 4u, 5u, 10u, 99u, 100u, 1001u, 4096u, 20000u}) {
        std::vector<double> v(n);
        for (double& x : v) x = score(rng);
        ExpectSame(v, 7);
        ExpectSame(v, 4096);
    }
}

TEST(ExactMedianMad, Ties) {
    std::mt19937_64 rng(17);
    // Scores printed to four decimals tie often; a few distinct values tie in bulk.
    for (size_t n : {2u, 7u, 8u, 1000u, 1001u}) {
        for (int distinct : {1, 2, 3, 10, 10000}) {
            std::vector<double> v(n);
            for (double& x : v) x = (double)(rng() % (uint64_t)distinct) / 10000;
            ExpectSame(v, 13);
        }
    }
    // All equal: the MAD is 0.
    const std::vector<double> same(9, 0.25);
    int passes = 0;
    EXPECT_EQ(ExactMedianMad(Blocks(same, 4, &passes), same.size()).mad, 0.0);
}

TEST(ExactMedianMad, SignsZerosAndWideRanges) {
    // Negative scores (negative weights), both zeros, values whose bits differ only low down.
    std::vector<double> v = {-0.5, 0.0, -0.0, 1e-300, -1e-300, 3.0, -7.25, 1.0, std::nextafter(1.0, 2.0),
                             std::nextafter(1.0, 0.0), 0.5, -2.0};
    for (size_t n = 1; n <= v.size(); ++n) ExpectSame(std::vector<double>(v.begin(), v.begin() + n), 3);
}

TEST(ExactMedianMad, NoValues) {
    int passes = 0;
    const MedianMad r = ExactMedianMad(Blocks({}, 4, &passes), 0);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(r.median, 0.0);
    EXPECT_EQ(r.mad, 0.0);
    EXPECT_EQ(passes, 0);
}

TEST(SelectRanks, EveryRankOfASmallSet) {
    std::vector<double> v = {0.3, 0.1, 0.3, 0.2, 0.9, 0.1, 0.0};
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    int passes = 0;
    for (size_t lo = 0; lo < v.size(); ++lo)
        for (size_t hi = lo; hi < v.size(); ++hi) {
            double a = -1, b = -1;
            SelectRanks(Blocks(v, 2, &passes), lo, hi, false, 0.0, &a, &b);
            EXPECT_EQ(a, sorted[lo]);
            EXPECT_EQ(b, sorted[hi]);
            std::vector<double> dev;
            for (double x : v) dev.push_back(std::fabs(x - 0.2));
            std::sort(dev.begin(), dev.end());
            SelectRanks(Blocks(v, 3, &passes), lo, hi, true, 0.2, &a, &b);
            EXPECT_EQ(a, dev[lo]);
            EXPECT_EQ(b, dev[hi]);
        }
}

TEST(HitBedScore, RoundsAndClamps) {
    const struct {
        double z;
        int want;
    } cases[] = {{4.0, 400}, {4.004, 400}, {4.005, 401}, {9.999, 1000}, {10.0, 1000}, {250.0, 1000},
                 {0.0, 0}, {-3.0, 0}};
    for (const auto& c : cases) EXPECT_EQ(HitBedScore(c.z), c.want) << c.z;
}

TEST(ReverseComplementWord, ReadsTheOtherStrand) {
    // Word index digits: A=0, C=1, G=2, T=3, first base most significant.
    const struct {
        uint64_t word;
        int k;
        uint64_t want;
    } cases[] = {
        {0, 1, 3},            // A -> T
        {1, 1, 2},            // C -> G
        {0b0001, 2, 0b1011},  // AC -> GT
        {0b0011, 2, 0b0011},  // AT -> AT (its own reverse complement)
        {0b000110, 3, 0b011011},  // ACG -> CGT
        {0, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ReverseComplementWord(c.word, c.k), c.want);
    // An involution on every word of length 6.
    for (uint64_t w = 0; w < 4096; ++w) EXPECT_EQ(ReverseComplementWord(ReverseComplementWord(w, 6), 6), w);
}

}  // namespace

namespace {

TEST(ExactMedianMads, StreamsSideBySideMatchASortEach) {
    // More streams than are found at once, of sizes 0 to a few thousand, with ties.
    std::mt19937_64 rng(61);
    for (size_t streams : {1u, 3u, 33u, 70u}) {
        std::vector<std::vector<double>> v(streams);
        std::vector<uint64_t> counts(streams);
        for (size_t s = 0; s < streams; ++s) {
            v[s].resize(rng() % 3000);
            // Stream 2 mod 4: zeros of both signs about the middle.
            for (double& x : v[s])
                x = s % 4 == 1   ? (double)(rng() % 5)
                    : s % 4 == 2 ? (rng() % 3 == 0 ? (rng() % 2 ? -0.0 : 0.0) : (double)(rng() % 7) - 3.0)
                                 : std::ldexp((double)(rng() % 100000) - 50000, -(int)(s % 9));
            counts[s] = v[s].size();
        }
        const StreamBlocks blocks = [&](const std::vector<size_t>&,
                                        const std::function<void(size_t, const double*, size_t)>& take) {
            // Interleaved blocks of every stream, as a spool's runs give them.
            for (size_t at = 0; at < 3000; at += 37)
                for (size_t s = 0; s < streams; ++s)
                    if (at < v[s].size()) take(s, v[s].data() + at, std::min<size_t>(37, v[s].size() - at));
        };
        // One thread, and groups of streams on threads of their own; in passes, or held for
        // selection when the values fit (the same bits, zeros' signs too), and in passes
        // again when they do not fit by a value.
        uint64_t all = 0;
        for (uint64_t c : counts) all += c;
        const std::vector<MedianMad> passes = ExactMedianMads(blocks, counts, 1);
        for (int threads : {1, 4})
            for (uint64_t held : {uint64_t(0), 8 * all - 1, 8 * all}) {
                const std::vector<MedianMad> got = ExactMedianMads(blocks, counts, threads, held);
                for (size_t s = 0; s < streams; ++s) {
                    const MedianMad want = Reference(v[s]);
                    const std::string where = "stream " + std::to_string(s) + " of " + std::to_string(streams) +
                                              ", " + std::to_string(threads) + " threads, held " + std::to_string(held);
                    EXPECT_EQ(got[s].count, want.count);
                    EXPECT_EQ(got[s].median, want.median) << where;
                    EXPECT_EQ(got[s].mad, want.mad) << where;
                    EXPECT_EQ(std::signbit(got[s].median), std::signbit(passes[s].median)) << where;
                    EXPECT_EQ(std::signbit(got[s].mad), std::signbit(passes[s].mad)) << where;
                }
            }
    }
}

}  // namespace

namespace {

// Values held for selection are bucketed by the key bits below those all of them share: sets
// whose keys differ only in their lowest bits, whose two middle values fall in buckets far
// apart, or that hold one value apart from the rest.
TEST(ExactMedianMads, HeldSelectionAcrossBuckets) {
    std::mt19937_64 rng(62);
    std::vector<std::vector<double>> sets;
    for (size_t n : {1000u, 1001u}) {
        std::vector<double> ulps(n), apart(n), one(n, 0.125);
        for (size_t i = 0; i < n; ++i) {
            double x = 1.0;
            for (uint64_t k = rng() % 20; k > 0; --k) x = std::nextafter(x, 2.0);
            ulps[i] = x;
            apart[i] = i < n / 2 ? -1e300 * (double)(1 + rng() % 3) : 5.0 + (double)(rng() % 3);
        }
        one[rng() % n] = -3.0;
        sets.insert(sets.end(), {ulps, apart, one});
    }
    for (const std::vector<double>& v : sets) {
        const StreamBlocks blocks = [&](const std::vector<size_t>&,
                                        const std::function<void(size_t, const double*, size_t)>& take) {
            take(0, v.data(), v.size());
        };
        const MedianMad got = ExactMedianMads(blocks, {v.size()}, 1, 8 * v.size())[0];
        const MedianMad want = Reference(v);
        EXPECT_EQ(got.median, want.median) << v.size() << " values from " << v[0];
        EXPECT_EQ(got.mad, want.mad) << v.size() << " values from " << v[0];
    }
}

}  // namespace
