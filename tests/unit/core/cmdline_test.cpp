// The shared command-line conventions: which arguments read as options, and the four spellings
// of a value option.
#include "common/cmdline.h"

#include <gtest/gtest.h>

#include <string>

TEST(LooksLikeOption, NumbersAndStandardInputArePositional) {
    for (const char* a : {"-1", "-0.5", "-.5", "-1e3", "-100", "-", "", "6", "file.fa", "-inf"})
        EXPECT_FALSE(LooksLikeOption(a)) << a;
    for (const char* a : {"--", "-x", "--bogus", "-gbkg", "-diag", "-k6", "--pseudocount=1", "-1x", "-e5"})
        EXPECT_TRUE(LooksLikeOption(a)) << a;
}

TEST(MatchValueOption, FourSpellings) {
    std::string value;
    bool joined = true;
    EXPECT_TRUE(MatchValueOption("-k", "-k", "--word-length", value, joined));
    EXPECT_FALSE(joined);
    EXPECT_TRUE(MatchValueOption("--word-length", "-k", "--word-length", value, joined));
    EXPECT_FALSE(joined);
    EXPECT_TRUE(MatchValueOption("-k7", "-k", "--word-length", value, joined));
    EXPECT_TRUE(joined);
    EXPECT_EQ(value, "7");
    EXPECT_TRUE(MatchValueOption("--word-length=", "-k", "--word-length", value, joined));
    EXPECT_TRUE(joined);
    EXPECT_EQ(value, "");
    // A longer name that begins with the option's is another option, with or without a short form.
    EXPECT_FALSE(MatchValueOption("--word-lengths", "-k", "--word-length", value, joined));
    EXPECT_FALSE(MatchValueOption("--svg-records", nullptr, "--svg", value, joined));
    EXPECT_FALSE(MatchValueOption("--k", "-k", "--word-length", value, joined));
    EXPECT_FALSE(MatchValueOption("-m3", "-k", "--word-length", value, joined));
}
