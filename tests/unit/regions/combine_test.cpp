// The join of two overlapping regions.
#include "regions/combine.h"

#include <gtest/gtest.h>

#include <random>

#include "regions/regionfile.h"
#include "test_util.h"

TEST(CombineOverlappingStrings, Joins) {
    struct Case {
        std::string left;
        char o1;
        std::string right;
        char o2;
        long long overlap;
        std::string merged;  // letters; empty when the join must be refused
    };
    const Case cases[] = {
        {"CCGAT", 'f', "TTATC", 'r', 3, "CCGATAA"},
        {"CCGAT", 'f', "TTATC", 'f', 3, ""},
        {"GTAAC", 'f', "AAC", 'f', 3, "GTAAC"},  // the right adds nothing after the overlap
        {"AC", 'f', "GT", 'f', 0, "ACGT"},
        {"AC", 'f', "GT", 'r', 0, "ACAC"},
        {"AAC", 'r', "TTAC", 'f', 2, "GTTAC"},   // left orientation other than 'f'
        {"AAC", 'x', "TTAC", 'x', 0, "GTTGTAA"},
        {"AC", 'f', "C", 'f', 2, ""},            // longer than the right
        {"C", 'f', "CA", 'f', 2, ""},            // longer than the left
        {"AC", 'f', "CA", 'f', -1, ""},
        {"", 'f', "", 'r', 0, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        const bool ok =
            TryCombineOverlappingStrings(Code(c.left), c.o1, Code(c.right), c.o2, c.overlap, out);
        const bool empty = c.left.empty() && c.right.empty();
        EXPECT_EQ(ok, !c.merged.empty() || empty) << c.left << " " << c.right;
        if (ok) {
            EXPECT_EQ(out, Code(c.merged)) << c.left << " " << c.right;
        }
    }
}

TEST(CombineOverlappingStrings, BufferFormAndItsStop) {
    const std::string l = Code("CCGAT"), r = Code("TTATC");
    char out[16];
    CombineOverlappingStrings(l.c_str(), 'f', r.c_str(), 'r', 3, out);
    EXPECT_EQ(std::string(out), Code("CCGATAA"));
    EXPECT_EXIT(CombineOverlappingStrings(l.c_str(), 'f', r.c_str(), 'f', 3, out),
                ::testing::ExitedWithCode(1), "");
}

// The test in place against the plain form: orient copies, then compare their ends. Short
// alphabets make overlaps that hold at many lengths; lengths cross the blocks of 64.
TEST(OverlapHolds, SameAsComparingOrientedCopies) {
    std::mt19937 rng(5);
    for (int round = 0; round < 3000; ++round) {
        const int alphabet = 1 + static_cast<int>(rng() % 4);
        std::string left = RandomCoded(rng, rng() % 200, alphabet);
        std::string right = RandomCoded(rng, rng() % 200, alphabet);
        // Plant a true overlap in some rounds, in a random pair of orientations.
        const char o1 = rng() % 2 ? 'f' : 'r', o2 = rng() % 2 ? 'f' : 'x';
        if (rng() % 2 && !left.empty()) {
            const std::string l = o1 == 'f' ? left : ReverseComplement(left);
            const std::string shared = l.substr(rng() % l.size());
            const std::string r = shared + (o2 == 'f' ? right : ReverseComplement(right));
            right = o2 == 'f' ? r : ReverseComplement(r);
        }
        const std::string l = o1 == 'f' ? left : ReverseComplement(left);
        const std::string r = o2 == 'f' ? right : ReverseComplement(right);
        for (long long d = -1; d <= static_cast<long long>(std::max(l.size(), r.size())) + 1; ++d) {
            const bool plain = d >= 0 && d <= static_cast<long long>(l.size()) &&
                               d <= static_cast<long long>(r.size()) &&
                               l.compare(l.size() - size_t(d), size_t(d), r, 0, size_t(d)) == 0;
            ASSERT_EQ(OverlapHolds(left, o1, right, o2, d), plain)
                << "round " << round << " overlap " << d << " " << o1 << o2;
        }
    }
}
