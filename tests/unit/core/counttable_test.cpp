#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "src/counttable.h"
#include "src/listop.h"
#include "src/rowparse.h"
#include "src/windowscore.h"

namespace {

std::string WriteTemp(const std::string& text) {
    char name[] = "/tmp/counttable_test_XXXXXX";
    const int fd = mkstemp(name);
    FILE* f = fdopen(fd, "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return name;
}

struct Loaded {
    std::vector<int*> counts;
    std::vector<int> lens;
    int gcount = 0, nvals = 0;
    ~Loaded() {
        for (int* r : counts) delete[] r;
    }
};

void Load(const std::string& text, Loaded& t) {
    const std::string path = WriteTemp(text);
    ReadFile(path.c_str(), t.counts, t.lens, t.gcount, t.nvals);
    remove(path.c_str());
}

TEST(ReadFile, RowRuleCases) {
    struct Case { const char* text; int len; std::vector<int> counts; } cases[] = {
        {"seq1\tchr2\t300\t5\t0\t7\n", 300, {5, 0, 7}},
        {"seq1\t\tchr2\t300\t5\t\t0\t7\n", 300, {5, 0, 7}},   // a tab run is one separator
        {"\tchr2\t300\t5\t0\t7\n", 5, {0, 7}},                // the empty first field vanishes
        {"a\tb\t300\t5\t0\t7\t\n", 300, {5, 0, 7, 0}},        // a lone newline is a field
        {"a\tb\t300\t5\t0\t7\r\n", 300, {5, 0, 7}},
        {"a\tb\t300\t12 34\n", 300, {12}},                    // a blank does not separate
        {"a\tb\t300\n", 300, {}},
        {"a\tb\t300\t5\t0\t7", 300, {5, 0, 7}},               // no newline at the end
    };
    for (const Case& c : cases) {
        Loaded t;
        Load(c.text, t);
        ASSERT_EQ(t.gcount, 1) << c.text;
        EXPECT_EQ(t.lens[0], c.len) << c.text;
        EXPECT_EQ(t.nvals, (int)c.counts.size()) << c.text;
        EXPECT_EQ(std::vector<int>(t.counts[0], t.counts[0] + t.nvals), c.counts) << c.text;
    }
}

// Asked for bytes, each row whose counts all fit one comes as bytes, the others as ints,
// with the counts and lengths of the plain read; long rows take the sixteen-field steps.
TEST(ReadFile, RowsOfSmallCountsComeAsBytes) {
    std::string text;
    for (int r = 0; r < 4; ++r) {
        text += "r\tx\t" + std::to_string(100 + r);
        for (int i = 0; i < 1000; ++i) text += "\t" + std::to_string(r == 1 && i == 777 ? 128 : r == 2 ? -(i % 128) : i % 10);
        text += "\n";
    }
    Loaded plain;
    Load(text, plain);
    const std::string path = WriteTemp(text);
    Loaded t;
    std::vector<int8_t*> bytes;
    ReadFile(path.c_str(), t.counts, t.lens, t.gcount, t.nvals, false, &bytes);
    remove(path.c_str());
    ASSERT_EQ(t.gcount, 4);
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(t.lens, plain.lens);
    EXPECT_EQ(t.nvals, 1000);
    for (int r = 0; r < 4; ++r) {
        ASSERT_EQ(bytes[r] == nullptr, r == 1) << r;
        ASSERT_EQ(t.counts[r] == nullptr, r != 1) << r;
        const std::vector<int> want(plain.counts[r], plain.counts[r] + 1000);
        const std::vector<int> got = bytes[r] ? std::vector<int>(bytes[r], bytes[r] + 1000)
                                              : std::vector<int>(t.counts[r], t.counts[r] + 1000);
        EXPECT_EQ(got, want) << r;
        delete[] bytes[r];
    }
}

TEST(ReadFile, EmptyFileAndLongLines) {
    Loaded empty;
    testing::internal::CaptureStderr();
    Load("", empty);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(empty.gcount, 0);
    EXPECT_EQ(empty.nvals, -1);
    EXPECT_NE(err.find("Reading "), std::string::npos);
    EXPECT_NE(err.find("Done with reading "), std::string::npos);

    // A line far longer than any fixed buffer is still one row.
    std::string line = "a\tb\t100";
    for (int i = 0; i < 120000; ++i) line += "\t" + std::to_string(i % 10);
    line += "\n";
    Loaded big;
    testing::internal::CaptureStderr();
    Load(line + line, big);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(big.gcount, 2);
    EXPECT_EQ(big.nvals, 120000);
    EXPECT_EQ(big.counts[1][119999], 9);
}

TEST(ReadFileDeathTest, BadTablesEndTheRun) {
    const std::string unequal = WriteTemp("a\tb\t1\t2\t3\na\tb\t1\t2\n");
    const std::string blank = WriteTemp("a\tb\t1\t2\t3\n\n");
    Loaded t;
    EXPECT_EXIT(ReadFile(unequal.c_str(), t.counts, t.lens, t.gcount, t.nvals),
                testing::ExitedWithCode(1), "Error: rows of unequal sizes\n");
    EXPECT_EXIT(ReadFile(blank.c_str(), t.counts, t.lens, t.gcount, t.nvals),
                testing::ExitedWithCode(1), ":2: line has fewer than 3 fields");
    EXPECT_EXIT(ReadFile("/nonexistent/table", t.counts, t.lens, t.gcount, t.nvals),
                testing::ExitedWithCode(1), "/nonexistent/table: cannot open");
    remove(unequal.c_str());
    remove(blank.c_str());
}

// The parser reads ahead behind the row's NUL.
std::string Parse(const std::string& line) {
    std::string padded = line;
    padded.append(kRowPadding, '\0');
    return padded;
}

int Parse(const std::string& line, int* counts, int cap, int* len) {
    return ParseRow(Parse(line).c_str(), counts, cap, len);
}

// The in-place parser against the token-list row rule.
void ExpectSameRow(const std::string& line) {
    std::string copy = line;
    int flen = 0;
    if (Parse(line, nullptr, 0, &flen) < 0) {
        // Fewer than three fields: the token list agrees.
        std::list<char*>* toks = Split("\t", &copy[0]);
        EXPECT_LT(toks->size(), 3u) << line;
        delete toks;
        return;
    }
    int state = -1, len = -99;
    std::vector<int> want;
    ApplyRowRule(&copy[0], "x", 1, state, len, want);
    std::vector<int> got(want.size() + 1, -12345);
    int glen = -99;
    const int n = Parse(line, got.data(), (int)got.size(), &glen);
    ASSERT_EQ(n, (int)want.size()) << line;
    EXPECT_EQ(glen, len) << line;
    // The words found while reading are those PresentWords finds in the counts, for every
    // number of them looked at.
    for (int cap : {n, n / 2, n > 0 ? n - 1 : 0}) {
        std::vector<uint64_t> bits((size_t)(cap + 63) / 64, 0), fromCounts;
        std::vector<int> again(got.size(), 0);
        int plen = 0;
        bool negative = false;
        ASSERT_EQ(ParseRowPresent(Parse(line).data(), again.data(), (int)again.size(), &plen,
                                  bits.data(), cap, &negative), n) << line;
        EXPECT_EQ(negative, PresentWords(want.data(), cap, fromCounts)) << line << " cap " << cap;
        EXPECT_EQ(bits, fromCounts) << line << " cap " << cap;
    }
    got.resize(n);
    EXPECT_EQ(got, want) << line;
    // Read as bytes: whether every count fits one, and when they do, the same counts.
    std::vector<int8_t> bytes(want.size() + 1, 99);
    int bytesLen = -99;
    bool fits = false;
    ASSERT_EQ(ParseRowBytes(Parse(line).data(), bytes.data(), (int)bytes.size(), &bytesLen, &fits), n) << line;
    EXPECT_EQ(bytesLen, len) << line;
    bool small = true;
    for (int v : want) small &= v >= -128 && v <= 127;
    EXPECT_EQ(fits, small) << line;
    if (small) {
        EXPECT_EQ(std::vector<int>(bytes.begin(), bytes.begin() + n), want) << line;
    }
    // A line in the middle of a block of text ends at its newline, whatever follows it.
    if (!line.empty() && line.back() == '\n' && line.find('\0') == std::string::npos) {
        for (const char* next : {"7\t8\t9\t1\t2\n", "\t\t5\n", "\n"}) {
            std::vector<int> inBlock(want.size() + 1, -12345);
            int blen = -99;
            ASSERT_EQ(Parse(line + next, inBlock.data(), (int)inBlock.size(), &blen), n) << line;
            EXPECT_EQ(blen, len) << line;
            inBlock.resize(n);
            EXPECT_EQ(inBlock, want) << line;
        }
    }
}

TEST(ParseRow, MatchesTheRowRuleOnTrickyLines) {
    const char* lines[] = {
        "seq1\tchr2\t300\t5\t0\t7\n", "\t\ta\tb\t300\t5\t\t\t0\t7\t\n", "a\tb\t 300\t -5\t+6\t7x\r\n",
        "a\tb\t300\n", "a\tb\t300", "a\tb\t99999999999\t-99999999999\t2147483648\n",
        "a\tb\t300\t\n", "a\tb\t300\t\r\n", "a b\tc\t1 2\t3 4\n", "a\tb\tx\t-\t+\t\v9\n",
        "a\tb\t300\t5\t\t", "a\tb\t3\t\f\n", "a\tb\t1\t127\t-128\t0\n", "a\tb\t1\t127\t128\n",
        "a\tb\t1\t-129\t1\n"};
    for (const char* l : lines) ExpectSameRow(l);
    int len = 0;
    EXPECT_EQ(Parse("a\tb\n", nullptr, 0, &len), -1);
    EXPECT_EQ(Parse("\n", nullptr, 0, &len), -1);
    EXPECT_EQ(Parse("a\tb\n\t300\t5\n", nullptr, 0, &len), -1);  // the next line is not this row's
    // A NUL ends the row, as it ends the text the token list sees.
    EXPECT_EQ(Parse(std::string("a\tb\t3\t4\0\t5\n", 12), nullptr, 0, &len), 1);
    // Runs of one-digit fields, taken sixteen bytes at a time, next to longer fields.
    std::string sparse = "a\tb\t500";
    for (int i = 0; i < 300; ++i) sparse += "\t" + std::to_string(i % 7 == 0 ? i : i % 10);
    ExpectSameRow(sparse + "\n");
    // Eight-field steps that straddle a 64-word boundary of the bit set.
    std::string ones = "a\tb\t9\t12";
    for (int i = 0; i < 150; ++i) ones += i % 5 == 3 ? "\t0" : "\t1";
    ExpectSameRow(ones + "\n");
    ExpectSameRow(sparse + "\t\n");
    ExpectSameRow(sparse);
}

TEST(ParseRow, MatchesTheRowRuleOnRandomRows) {
    std::mt19937 rng(11);
    const char alphabet[] = "\t\t\t\t0123456789012345678901234567890123456789-+ \r\nx";
    for (int i = 0; i < 3000; ++i) {
        std::string line = "n\tm\t";
        const int len = (int)(rng() % 60);
        for (int c = 0; c < len; ++c) line += alphabet[rng() % (sizeof alphabet - 1)];
        // One newline at most, at the end, as the line reader delivers lines; long runs of
        // one-digit fields in some of them.
        if (i % 3 == 0)
            for (int c = 0; c < (int)(rng() % 40); ++c) line += "\t" + std::to_string(rng() % 10);
        std::string clean;
        for (char ch : line) if (ch != '\n') clean += ch;
        if (rng() % 2) clean += '\n';
        ExpectSameRow(clean);
    }
}

}  // namespace

namespace {

TEST(ReadRowPair, PairsTheNthWindowRowWithTheNthBackgroundRow) {
    const std::string win = WriteTemp("w\t0\t300\t1\t2\t3\nw\t50\t301\t4\t5\t6\r\n");
    const std::string bkg = WriteTemp("b\t0\t300\t7\t8\nb\t50\t301\t9\t10\nb\t100\t9\t0\t0\n");
    RowPair rp;
    testing::internal::CaptureStderr();
    OpenRowPair(rp, win.c_str(), bkg.c_str());
    ASSERT_TRUE(ReadRowPair(rp));
    EXPECT_EQ(rp.lens2, 300);
    EXPECT_EQ(rp.counts2, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(rp.bkgcounts2, (std::vector<int>{7, 8}));
    ASSERT_TRUE(ReadRowPair(rp));
    EXPECT_EQ(rp.lens2, 301);
    EXPECT_EQ(rp.counts2, (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(rp.bkglens2, 301);
    EXPECT_FALSE(ReadRowPair(rp));  // the third background row is never read
    CloseRowPair(rp);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Reading " + win + "\nReading " + bkg + "\nDone with reading " + win +
                       "\nDone with reading " + bkg + "\n");
    remove(win.c_str());
    remove(bkg.c_str());
}

TEST(ReadRowPairDeathTest, UnequalRowsAndAShortBackgroundTableEndTheRun) {
    const std::string win = WriteTemp("w\t0\t300\t1\t2\nw\t0\t300\t1\t2\t3\n");
    const std::string win2 = WriteTemp("w\t0\t300\t1\t2\nw\t0\t300\t1\t2\n");
    const std::string bkg = WriteTemp("b\t0\t300\t7\t8\n");
    auto readAll = [](const std::string& w, const std::string& b) {
        RowPair rp;
        OpenRowPair(rp, w.c_str(), b.c_str());
        while (ReadRowPair(rp)) {
        }
        exit(0);
    };
    EXPECT_EXIT(readAll(win, bkg), testing::ExitedWithCode(1), "Error: rows of unequal sizes\n");
    EXPECT_EXIT(readAll(win2, bkg), testing::ExitedWithCode(1), ":2: no background row for window row 2");
    remove(win.c_str());
    remove(win2.c_str());
    remove(bkg.c_str());
}

}  // namespace
