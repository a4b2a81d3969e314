/*
 * Checks the helpers that split, join and trim C strings and turn text into integers and back.
 * Split hands out pointers into the caller's buffer, so that buffer must outlive the list, and
 * deleting the list does not free the tokens. Lists and vectors returned by the helpers are
 * released with delete, joined strings with delete[].
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "common/parseint.h"
#include "src/listop.h"

namespace {

std::vector<std::string> Tokens(const char* seps, const char* text) {
    std::string buf = text;
    std::list<char*>* l = Split(seps, text ? &buf[0] : nullptr);
    // The tokens are copied into strings while buf, which they point into, is still alive.
    std::vector<std::string> out(l->begin(), l->end());
    delete l;
    return out;
}

TEST(Split, CollapsesRunsAndDropsEndSeparators) {
    EXPECT_EQ(Tokens("\t", "a\t\tb\tc\t"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Tokens("\t", "\ta\tb"), (std::vector<std::string>{"a", "b"}));
    // Each character of the separator string separates on its own: "x, y,,z" breaks at commas and
    // at spaces, and a mixed run counts as one break.
    EXPECT_EQ(Tokens(", ", "x, y,,z"), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_TRUE(Tokens("\t", "").empty());
    EXPECT_TRUE(Tokens("\t", "\t\t\t").empty());
    // Null text yields an empty list rather than a null pointer, and the caller still has to
    // delete it.
    std::list<char*>* l = Split("\t", nullptr);
    EXPECT_TRUE(l->empty());
    delete l;
}

TEST(Split, TokensPointIntoTheSplitBuffer) {
    char buf[] = "ab\tcd";
    std::list<char*>* l = Split("\t", buf);
    EXPECT_EQ(l->front(), buf);
    EXPECT_EQ(Shift(l), buf);
    EXPECT_STREQ(Shift(l), "cd");
    EXPECT_TRUE(l->empty());
    delete l;
}

TEST(Join, SeparatorOnlyBetweenStrings) {
    char a[] = "a", b[] = "b", c[] = "c";
    std::list<char*> three{a, b, c}, one{a}, none;
    std::list<std::string> strs{"a", "b", "c"}, nostrs;
    struct Case { const std::list<char*>* l; const char* want; } cases[] = {
        {&three, "a, b, c"}, {&one, "a"}, {&none, ""}};
    // An empty list gives an allocated empty string, so delete[] is due in every case.
    for (const Case& c : cases) {
        char* j = Join(", ", c.l);
        EXPECT_STREQ(j, c.want);
        delete[] j;
    }
    char* j = Join(", ", &strs);
    EXPECT_STREQ(j, "a, b, c");
    delete[] j;
    j = Join("-", &nostrs);
    EXPECT_STREQ(j, "");
    delete[] j;
    EXPECT_EQ(three.size(), 3u);
}

TEST(Chomp, RemovesOneNewlineOnly) {
    struct Case { const char* in; const char* want; } cases[] = {
        {"abc\n\n", "abc\n"}, {"abc", "abc"}, {"", ""}, {"abc\r\n", "abc\r"}};
    for (const Case& c : cases) {
        std::string buf = c.in;
        // Chomp edits in place, so it works on a copy of the literal. The comparison goes through
        // c_str() because the std::string keeps its old size.
        Chomp(&buf[0]);
        EXPECT_STREQ(buf.c_str(), c.want) << c.in;
    }
}

TEST(Itoa, BasesSignsAndExtremes) {
    // Only base 10 writes a minus sign; -255 in base 16 gives the digits of 255, "ff". Bases 1 and
    // 17 give an empty string.
    struct Case { int v; int base; const char* want; } cases[] = {
        {-255, 16, "ff"}, {-255, 10, "-255"}, {0, 2, "0"}, {5, 1, ""}, {5, 17, ""},
        {INT_MIN, 10, "-2147483648"}, {INT_MIN, 2, "10000000000000000000000000000000"},
        {INT_MAX, 16, "7fffffff"}, {10, 2, "1010"}};
    for (const Case& c : cases) {
        // INT_MIN in base 2 takes 32 digits, and the terminator makes 33.
        char buf[33];
        EXPECT_STREQ(itoa(c.v, buf, c.base), c.want) << c.v << " base " << c.base;
    }
}

TEST(ParseInt, ReadsLikeAtoiAndSaturates) {
    // Leading white space is skipped and reading stops at the first character that is no digit.
    // Text without digits gives 0, and values beyond int are clamped to the nearer end.
    struct Case { const char* in; int want; } cases[] = {
        {"12", 12}, {"  \n\r\v\f-7x", -7}, {"+5", 5}, {"12 34", 12}, {"\n", 0}, {"abc", 0},
        {"7\r\n", 7}, {"-", 0}, {"2147483647", INT_MAX}, {"2147483648", INT_MAX},
        {"99999999999999999999", INT_MAX}, {"-2147483648", INT_MIN}, {"-99999999999999", INT_MIN}};
    for (const Case& c : cases) EXPECT_EQ(ParseInt(c.in), c.want) << '"' << c.in << '"';
}

TEST(StringListToInts, ConvertsEveryTokenInOrder) {
    // "x" becomes 0 instead of being dropped, so the results keep the positions of their tokens.
    char a[] = "3", b[] = "x", c[] = "-4\n";
    std::list<char*> l{a, b, c};
    std::list<int>* li = StringListToIntList(&l);
    std::vector<int>* vi = StringListToIntVector(&l);
    EXPECT_EQ(*li, (std::list<int>{3, 0, -4}));
    EXPECT_EQ(*vi, (std::vector<int>{3, 0, -4}));
    EXPECT_EQ(l.size(), 3u);
    delete li;
    delete vi;
}

}  // namespace
