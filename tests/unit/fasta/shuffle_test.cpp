/*
 * Checks that a seeded shuffle of a sequence reorders its bases without changing how often each
 * pair of neighbours occurs, and that a normal tail probability and its inverse agree. The
 * shuffle's result depends on the sequence, a seed and a draw number, so the fixed seeds here give
 * the same cases in each run. Pair counts are compared in upper case, because shuffled bases come
 * back in upper case while other bytes keep their own.
 */
#include "fasta/shuffle.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "fasta/normaltail.h"

namespace {

std::map<std::string, int> Dinucleotides(const std::string& s) {
    std::map<std::string, int> m;
    // Pairs overlap: "ACAC" gives AC twice and CA once. Writing i + 1 < size, not i < size - 1,
    // keeps an empty string from wrapping round.
    for (size_t i = 0; i + 1 < s.size(); ++i) ++m[s.substr(i, 2)];
    return m;
}

std::string Upper(std::string s) {
    for (char& c : s) c = (char)toupper((unsigned char)c);
    return s;
}

TEST(DinucleotideShuffle, KeepsCountsEndsAndOtherBytes) {
    std::mt19937_64 rng(7);
    const std::string bases = "ACGT";
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 1 to 300, so a single base, both first and last of its stretch, can
        // come up.
        std::string s(1 + rng() % 300, 'A');
        for (char& c : s) c = bases[rng() % 4];
        // Lower case, N runs and other bytes in some of them.
        if (round % 3 == 1)
            for (size_t i = 0; i < s.size(); i += 1 + rng() % 40) s[i] = "NnX-"[rng() % 4];
        // Round 7 is the first to get both changes, so n and x are met in lower case too.
        if (round % 5 == 2)
            for (char& c : s) c = (char)tolower((unsigned char)c);
        const std::string t = DinucleotideShuffle(s, 99, (uint64_t)round);
        ASSERT_EQ(t.size(), s.size());
        const std::string u = Upper(s);
        EXPECT_EQ(Dinucleotides(Upper(t)), Dinucleotides(u)) << s;
        for (size_t i = 0; i < s.size(); ++i) {
            const bool base = strchr("ACGT", u[i]) != nullptr;
            if (!base) {
                EXPECT_EQ(t[i], s[i]) << "byte " << i << " of " << s;
            }
            // Each stretch keeps its first and last base.
            const bool edge = i == 0 || i + 1 == s.size() || !strchr("ACGT", u[i - 1]) || !strchr("ACGT", u[i + 1]);
            if (base && edge) {
                EXPECT_EQ(t[i], u[i]) << "byte " << i << " of " << s;
            }
        }
    }
}

TEST(DinucleotideShuffle, RepeatsExactlyAndDependsOnSeedQueryAndNumber) {
    const std::string q = "ACGTTGCAAGCTTAGCATCGATCGGGATCCATGCAAATTTGCGCGATATCGATCG";
    EXPECT_EQ(DinucleotideShuffle(q, 5, 3), DinucleotideShuffle(q, 5, 3));
    EXPECT_NE(DinucleotideShuffle(q, 5, 3), DinucleotideShuffle(q, 5, 4));
    EXPECT_NE(DinucleotideShuffle(q, 5, 3), DinucleotideShuffle(q, 6, 3));
    // Case does not change the query's shuffles.
    EXPECT_EQ(DinucleotideShuffle(q, 5, 3), DinucleotideShuffle(Upper("acgttgcaagcttagcatcgatcgggatccatgcaaatttgcgcgatatcgatcg"), 5, 3));
}

TEST(DinucleotideShuffle, OneOrderOnlyGivesTheQueryItself) {
    // C is only ever followed by A and A by C, so the pair counts and the first base leave one
    // order.
    std::string ca;
    for (int i = 0; i < 100; ++i) ca += "CA";
    for (uint64_t i = 0; i < 20; ++i) EXPECT_EQ(DinucleotideShuffle(ca, 1, i), ca);
}

TEST(DinucleotideShuffle, EveryOrderEquallyLikely) {
    // A sequence short enough for its Euler paths to be few: every sequence with its
    // dinucleotide counts, first and last base appears about equally often.
    const std::string q = "ACAGCATGAC";
    std::map<std::string, int> seen;
    const int draws = 60000;
    for (int i = 0; i < draws; ++i) ++seen[DinucleotideShuffle(q, 11, (uint64_t)i)];
    ASSERT_GT(seen.size(), 2u);
    // The 18 possible orders, if all are drawn, give 60000 / 18 = 3333 each; five times the square
    // root allows about 289 either way, some five standard deviations.
    const double expect = (double)draws / (double)seen.size();
    for (const auto& [s, n] : seen) {
        EXPECT_EQ(Dinucleotides(s), Dinucleotides(q));
        EXPECT_NEAR(n, expect, 5 * std::sqrt(expect)) << s << " of " << seen.size() << " orders";
    }
}

TEST(NormalTail, KnownQuantilesAndRoundTrip) {
    EXPECT_NEAR(UpperTailZ(0.05), 1.6448536269514722, 1e-13);
    EXPECT_NEAR(UpperTailZ(0.5), 0.0, 1e-15);
    EXPECT_NEAR(UpperTailZ(0.975), -1.959963984540054, 1e-13);
    EXPECT_NEAR(UpperTailP(4.0), 3.167124183311992e-05, 1e-18);
    for (double z = -3; z <= 37; z += 0.37) {  // below, p near 1 holds too few digits
        const double p = UpperTailP(z);
        if (p <= 0 || p >= 1) continue;
        // The tolerance is absolute up to |z| = 1 and relative beyond: 2e-8 at z = 20.
        EXPECT_NEAR(UpperTailZ(p), z, 1e-9 * std::max(1.0, std::fabs(z))) << z;
    }
}

}  // namespace
