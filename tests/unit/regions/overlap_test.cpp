// ComputeOverlap, the four placements and the qualifying test, the output lines.
#include "regions/overlap.h"

#include <gtest/gtest.h>

#include "regions/regionfile.h"
#include "test_util.h"

namespace {

// Leaves the two trailing switches of ComparePlacements at their defaults; tests that need
// placement 4 filled in or placement 5 tried call it directly.
PairVerdict Compare(const std::string& a, const std::string& b, float factor) {
    return ComparePlacements(a, ReverseComplement(a), b, ReverseComplement(b), factor);
}

// A string made of runs of few letters, where borders abound.
std::string Repetitive(std::mt19937& rng, size_t length) {
    std::string s;
    std::uniform_int_distribution<int> kind(0, 3), run(1, 40), base(0, 3);
    // Some rounds may add nothing, since the random filler can have length 0, but the other kinds
    // add at least one base, so the loop gets to its length.
    while (s.size() < length) {
        const int k = kind(rng);
        if (k == 0) {
            s.append(run(rng), static_cast<char>('0' + base(rng)));
        } else if (k == 1) {
            // A unit of 1 to 4 bases over two letters, repeated 1 to 40 times, gives strings that
            // match themselves at many shifts. That is where an overlap search that falls back
            // wrongly would show.
            const std::string unit = RandomCoded(rng, 1 + run(rng) % 4, 2);
            for (int r = run(rng); r > 0; --r) s += unit;
        } else {
            s += RandomCoded(rng, run(rng) % 5, k == 2 ? 1 : 2);
        }
    }
    // The last piece may overshoot, so the string is cut to the exact length asked for; 0 gives an
    // empty string.
    s.resize(length);
    return s;
}

}  // namespace

// The overlap is the longest end of the first string that also starts the second, so order
// matters: AAC before GTAAC gives 0, while GTAAC before AAC gives 3. It may cover a whole string,
// and an empty string gives 0.
TEST(ComputeOverlap, Examples) {
    EXPECT_EQ(ComputeOverlap(Code("ACGT"), Code("GTAC")), 2);
    EXPECT_EQ(ComputeOverlap(Code("AAAA"), Code("AAA")), 3);
    EXPECT_EQ(ComputeOverlap(Code("AAA"), Code("AAAA")), 3);
    EXPECT_EQ(ComputeOverlap("", Code("ACGT")), 0);
    EXPECT_EQ(ComputeOverlap(Code("ACGT"), ""), 0);
    EXPECT_EQ(ComputeOverlap("", ""), 0);
    EXPECT_EQ(ComputeOverlap(Code("ACGT"), Code("ACGT")), 4);
    EXPECT_EQ(ComputeOverlap(Code("ACGT"), Code("TTTT")), 1);
    EXPECT_EQ(ComputeOverlap(Code("ACGT"), Code("CCCC")), 0);
    EXPECT_EQ(ComputeOverlap(Code("AAC"), Code("GTAAC")), 0);
    EXPECT_EQ(ComputeOverlap(Code("GTAAC"), Code("AAC")), 3);
    EXPECT_EQ(ComputeOverlapQuadratic(Code("ACGT"), Code("GTAC")), 2);
    EXPECT_EQ(ComputeOverlapQuadratic(Code("AAA"), Code("AAAA")), 3);
    EXPECT_EQ(ComputeOverlap(Code("ACGT").c_str(), Code("GTAC").c_str()), 2);
}

TEST(ComputeOverlap, MatchesThePlainDefinitionOnRandomStrings) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 20000; ++round) {
        // Cycles through one to four letters. With one letter the answer is the shorter length;
        // with few letters there are many partial matches to fall back through.
        const int alphabet = 1 + round % 4;
        const std::string a = RandomCoded(rng, rng() % 30, alphabet);
        const std::string b = RandomCoded(rng, rng() % 30, alphabet);
        ASSERT_EQ(ComputeOverlap(a, b), ComputeOverlapQuadratic(a, b)) << a << " / " << b;
        // Planted: b starts with a suffix of a.
        if (!a.empty()) {
            // The suffix starts inside a, so at least one base is planted and the overlap cannot
            // be 0.
            const std::string c = a.substr(rng() % a.size()) + RandomCoded(rng, rng() % 5, alphabet);
            ASSERT_EQ(ComputeOverlap(a, c), ComputeOverlapQuadratic(a, c)) << a << " / " << c;
        }
    }
}

TEST(ComputeOverlap, MatchesThePlainDefinitionOnRepetitiveStrings) {
    std::mt19937 rng(777);
    for (int round = 0; round < 3000; ++round) {
        const std::string a = Repetitive(rng, rng() % 300);
        const std::string b = Repetitive(rng, rng() % 300);
        ASSERT_EQ(ComputeOverlap(a, b), ComputeOverlapQuadratic(a, b));
        // The guard avoids a modulo by zero when a is empty.
        const std::string c = a.substr(a.empty() ? 0 : rng() % a.size()) + b;
        ASSERT_EQ(ComputeOverlap(a, c), ComputeOverlapQuadratic(a, c));
        ASSERT_EQ(ComputeOverlap(c, a), ComputeOverlapQuadratic(c, a));
    }
}

TEST(ComputeOverlap, LinearOnLongRuns) {
    // 200,000 bases of one letter against a run that ends in another letter: the plain scan
    // would compare about 2 * 10^10 characters.
    const std::string a(200000, '0');
    std::string b(200000, '0');
    b.back() = '1';
    // The end of a matches the 199,999 leading zeros of b, and the full length fails on the last
    // character alone. In the other order b ends in '1', which a does not contain, so nothing
    // matches.
    EXPECT_EQ(ComputeOverlap(a, b), 199999);
    EXPECT_EQ(ComputeOverlap(b, a), 0);
    EXPECT_EQ(ComputeOverlap(a, a), 200000);
}

// The overlaps array counts from 0 and placement from 1, so overlaps[2] belongs to placement 3,
// the second region before the first. The 3 shared bases are the whole shorter region and exceed
// 0.5 * 3 = 1.5.
TEST(ComparePlacements, AACandGTAAC) {
    const PairVerdict v = Compare(Code("AAC"), Code("GTAAC"), 0.5f);
    EXPECT_EQ(v.overlaps[0], 0);
    EXPECT_EQ(v.overlaps[1], 0);
    EXPECT_EQ(v.overlaps[2], 3);
    EXPECT_EQ(v.placement, 3);
    EXPECT_EQ(v.overlap, 3);
    EXPECT_TRUE(v.qualifies);
}

TEST(ComparePlacements, FactorAndShorterLength) {
    // Shorter region of 10 bases; the overlap is the length of a shared stretch.
    auto verdict = [](int overlap, float factor) {
        // The runs use letters that match nowhere else, so the requested overlap appears in
        // placement 1 and the other placements find 0. The short region stays at 10 bases, which
        // keeps the threshold at factor * 10.
        const std::string shortRegion = std::string(10 - overlap, '3') + std::string(overlap, '0');
        const std::string longRegion = std::string(overlap, '0') + std::string(20, '2');
        return Compare(shortRegion, longRegion, factor);
    };
    EXPECT_EQ(verdict(5, 0.5f).overlap, 5);
    // The test is strict: 5 is not greater than 0.5 * 10, but 6 is.
    EXPECT_FALSE(verdict(5, 0.5f).qualifies);
    EXPECT_TRUE(verdict(6, 0.5f).qualifies);
    // 0.7 and 0.9 rounded to single precision lie below 0.7 and 0.9.
    EXPECT_TRUE(verdict(7, 0.7f).qualifies);
    EXPECT_FALSE(verdict(6, 0.7f).qualifies);
    EXPECT_TRUE(verdict(9, 0.9f).qualifies);
    EXPECT_FALSE(verdict(8, 0.9f).qualifies);
    // The product must not be rounded to single precision. 0.7f * 10 is about 6.9999999, which 7
    // exceeds, but as a float it would round to 7 and the pair would be refused. The threshold
    // comes from the shorter length, 10, not 12.
    EXPECT_TRUE(OverlapQualifies(7, 0.7f, 10, 12));
    EXPECT_FALSE(OverlapQualifies(7, 0.7000001f, 10, 12));
    // With a factor of 1 even a complete overlap of the shorter region fails, because 10 is not
    // greater than 10.
    EXPECT_FALSE(verdict(10, 1.0f).qualifies);
    EXPECT_FALSE(verdict(10, 1.5f).qualifies);
    EXPECT_TRUE(verdict(1, 0.0f).qualifies);
    EXPECT_FALSE(verdict(0, 0.0f).qualifies);
}

TEST(ComparePlacements, NegativeFactorAndEmptyRegions) {
    // A negative factor puts the threshold below zero, here -0.5 * 4 = -2, so a pair with no
    // shared base qualifies. All placements tie at 0 and the first one is kept.
    const PairVerdict v = Compare(Code("AAAA"), Code("CCCC"), -0.5f);
    EXPECT_EQ(v.overlap, 0);
    EXPECT_EQ(v.placement, 1);
    EXPECT_TRUE(v.qualifies);
    // With an empty region the shorter length is 0, so the threshold is 0 whatever the finite
    // factor, and an overlap of 0 does not exceed it.
    EXPECT_FALSE(Compare("", Code("CCCC"), -0.5f).qualifies);
    EXPECT_FALSE(Compare("", "", -1.0f).qualifies);
    EXPECT_FALSE(Compare(Code("AAAA"), "", 0.0f).qualifies);
}

TEST(ComparePlacements, IdenticalReverseAndContained) {
    const std::string a = Code("ACCGTTAG");
    // Placements 1 and 3 both find all 8 bases here; the earlier one wins.
    PairVerdict v = Compare(a, a, 0.5f);
    EXPECT_EQ(v.placement, 1);
    EXPECT_EQ(v.overlap, 8);
    v = Compare(a, ReverseComplement(a), 0.5f);
    EXPECT_EQ(v.placement, 2);
    EXPECT_EQ(v.overlap, 8);
    const std::string self = Code("ACGT");  // its own reverse complement
    // Placements 1, 2 and 3 all give 4 for such a region, so this pins the order in which ties are
    // settled.
    v = Compare(self, self, 0.5f);
    EXPECT_EQ(v.placement, 1);
    EXPECT_EQ(v.overlap, 4);
    v = Compare(Code("ACCG"), Code("ACCGTTT"), 0.5f);
    EXPECT_EQ(v.placement, 1);
    EXPECT_EQ(v.overlap, 4);
    // Strictly inside, touching neither end: not found.
    v = Compare(Code("CCGT"), Code("AACCGTAA"), 0.5f);
    EXPECT_EQ(v.overlap, 1);  // only the T of CCGT against the reverse complement TTACGGTT
    EXPECT_FALSE(v.qualifies);
}

TEST(ComparePlacements, PlacementFourMirrorsPlacementTwoAndMatchesThePlainForm) {
    std::mt19937 rng(99);
    const float factors[] = {-1.0f, 0.0f, 0.3f, 0.5f, 0.7f, 0.9f, 1.0f};
    for (int round = 0; round < 20000; ++round) {
        const int alphabet = 1 + round % 4;
        std::string a = RandomCoded(rng, rng() % 16, alphabet);
        std::string b = RandomCoded(rng, rng() % 16, alphabet);
        // If the cut falls at 0, b starts with the whole reverse complement of a, which placement
        // 5 can match in full.
        if (round % 3 == 0 && !a.empty()) b = ReverseComplement(a.substr(rng() % a.size())) + b;
        // Now a ends with a prefix of b, so placement 1 finds at least that many bases. The prefix
        // may be empty.
        if (round % 5 == 0 && !b.empty()) a = a + b.substr(0, rng() % b.size());
        // The cycles of 3, 4, 5 and 7 rounds share no factor, so every mix of planting, alphabet
        // and factor comes up once in 420 rounds.
        const float f = factors[round % 7];
        const PairVerdict full =
            ComparePlacements(a, ReverseComplement(a), b, ReverseComplement(b), f, true);
        // Reverse complementing both sides of placement 4 gives placement 2, so their lengths
        // agree. For CCGAT and TTATC, GAT starts GATAA in placement 2 and ATC starts ATCGG in
        // placement 4: 3 both times. Placement 4 can therefore at best tie with an earlier one,
        // which is why it is never the result below.
        ASSERT_EQ(full.overlaps[3], full.overlaps[1]);
        const PairVerdict fast = Compare(a, b, f);
        const PairVerdict def = ComparePlacementsPlain(a.c_str(), b.c_str(), f);
        ASSERT_EQ(fast.qualifies, def.qualifies);
        ASSERT_EQ(fast.placement, def.placement);
        ASSERT_EQ(fast.overlap, def.overlap);
        ASSERT_NE(def.placement, 4);
        // Both strands: placement 5 is the reverse complement of the first before the second,
        // and it wins only when strictly greater than the four others.
        const PairVerdict both =
            ComparePlacements(a, ReverseComplement(a), b, ReverseComplement(b), f, false, true);
        const PairVerdict bothDef = ComparePlacementsPlain(a.c_str(), b.c_str(), f, true);
        // Computed apart from both implementations, so an error they share in placement 5 would
        // still show.
        const int rf = ComputeOverlapQuadratic(ReverseComplement(a), b);
        ASSERT_EQ(both.overlaps[4], rf);
        ASSERT_EQ(bothDef.overlaps[4], rf);
        ASSERT_EQ(both.placement, bothDef.placement);
        ASSERT_EQ(both.overlap, bothDef.overlap);
        ASSERT_EQ(both.qualifies, bothDef.qualifies);
        if (rf > def.overlap) {
            ASSERT_EQ(both.placement, 5);
            ASSERT_EQ(both.overlap, rf);
        } else {
            ASSERT_EQ(both.placement, def.placement);
            ASSERT_EQ(both.overlap, def.overlap);
        }
    }
}

TEST(ComparePlacements, BothStrandsFindsTheEndsOfRegionsThatStartInOppositeOrientations) {
    // The reverse complement of AACGT is ACGTT, whose end GTT starts GTTCA: only placement 5
    // sees it; without both strands the best is the GT of placement 1, too short for 0.5.
    const std::string a = Code("AACGT"), b = Code("GTTCA");
    // Two shared bases do not exceed 0.5 * 5 = 2.5; the three that placement 5 finds do.
    const PairVerdict four = Compare(a, b, 0.5f);
    EXPECT_FALSE(four.qualifies);
    EXPECT_EQ(four.placement, 1);
    EXPECT_EQ(four.overlap, 2);
    const PairVerdict both =
        ComparePlacements(a, ReverseComplement(a), b, ReverseComplement(b), 0.5f, false, true);
    EXPECT_TRUE(both.qualifies);
    EXPECT_EQ(both.placement, 5);
    EXPECT_EQ(both.overlap, 3);
    // A tie goes to the earlier placements: identical regions stay with placement 1.
    const PairVerdict same =
        ComparePlacements(a, ReverseComplement(a), a, ReverseComplement(a), 0.5f, false, true);
    EXPECT_EQ(same.placement, 1);
    EXPECT_EQ(same.overlap, 5);
}

TEST(WritePairAction, LinesOfEachPlacement) {
    for (int placement = 1; placement <= 5; ++placement) {
        char* con = nullptr;
        char* actions = nullptr;
        size_t conLen = 0, actionsLen = 0;
        // A memory stream sets its buffer pointer and size on flush or close, so both streams are
        // closed before the strings are read. The buffers then belong to the test and must be
        // freed.
        FILE* c = open_memstream(&con, &conLen);
        FILE* s = open_memstream(&actions, &actionsLen);
        PairVerdict v;
        v.placement = placement;
        v.overlap = 7;
        WritePairAction(c, s, 2, 10, 5, 12, v);
        std::fclose(c);
        std::fclose(s);
        // The head names the regions in argument order for every placement. Just the rest of the
        // line and the action swap them, in placements 3 and 4.
        const std::string head = "Regions 2 (len = 10) and 5 (len = 12) have an overlap of 7: ";
        const char* cont[] = {"2 on left with 5 on right\n", "2 on left with 5 reverse on right\n",
                              "5 on left with 2 on right\n", "5 on left with 2 reverse on right\n",
                              "2 reverse on left with 5 on right\n"};
        const char* data[] = {"merge\n2 5 f f 7\n", "merge\n2 5 f r 7\n", "merge\n5 2 f f 7\n",
                              "merge\n5 2 f r 7\n", "merge\n2 5 r f 7\n"};
        EXPECT_EQ(std::string(con), head + cont[placement - 1]);
        EXPECT_EQ(std::string(actions), data[placement - 1]);
        std::free(con);
        std::free(actions);
    }
}

// This form takes its factor and its action stream from globals and prints to standard output, so
// the test sets the former and captures the latter.
TEST(ComparePairOfRegions, UsesTheGlobals) {
    char* actions = nullptr;
    size_t actionsLen = 0;
    specs = open_memstream(&actions, &actionsLen);
    OVERLAPFACTOR = 0.5f;
    testing::internal::CaptureStdout();
    ComparePairOfRegions(Code("CCGAT").c_str(), Code("TTATC").c_str(), 0, 1);
    // GGGGG shares no end with CCGAT in either orientation, so this call must add nothing to
    // either output.
    ComparePairOfRegions(Code("CCGAT").c_str(), Code("GGGGG").c_str(), 0, 2);
    const std::string out = testing::internal::GetCapturedStdout();
    // Closing completes the buffer that is read below. The global is then cleared so that it does
    // not keep pointing to a closed stream.
    std::fclose(specs);
    specs = nullptr;
    EXPECT_EQ(out, "Regions 0 (len = 5) and 1 (len = 5) have an overlap of 3: 0 on left with 1 "
                   "reverse on right\n");
    EXPECT_EQ(std::string(actions), "merge\n0 1 f r 3\n");
    std::free(actions);
}
