// The join of two overlapping regions.
#include "regions/combine.h"

#include <gtest/gtest.h>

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
