// The region-file reader, the base codes, Reverse and DecodeSequence.
#include "regions/regionfile.h"

#include "common/messages.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

// Runs TryReadRegions with names requested and returns the table it filled. A caller that passes
// result takes over the check of r.ok. Without it a failed read is recorded as a test failure, yet
// the table is still returned, so tests assert the size before they index.
RegionTable Read(const std::vector<std::string>& paths, int maxnum, int maxlen,
                 RegionReadResult* result = nullptr) {
    // The expected messages start with "prog: ", so the name has to be set before the read.
    SetProgramName("prog");
    RegionTable t;
    RegionReadResult r = TryReadRegions(paths, maxnum, maxlen, true, t);
    if (result) *result = r;
    EXPECT_TRUE(result || r.ok) << r.message;
    return t;
}

}  // namespace

TEST(BaseCode, LettersOfEitherCase) {
    EXPECT_EQ(BaseCode('A'), '0');
    EXPECT_EQ(BaseCode('a'), '0');
    EXPECT_EQ(BaseCode('C'), '1');
    EXPECT_EQ(BaseCode('c'), '1');
    EXPECT_EQ(BaseCode('G'), '2');
    EXPECT_EQ(BaseCode('g'), '2');
    EXPECT_EQ(BaseCode('T'), '3');
    EXPECT_EQ(BaseCode('t'), '3');
    // Zero means "no base" and differs from the character '0', the code of A. The cast keeps 200
    // and 255 positive where char is signed.
    for (int b : {int('N'), int('n'), int(' '), int('\t'), int('0'), int('-'), int('*'), int('U'), 0, 200, 255})
        EXPECT_EQ(BaseCode(static_cast<unsigned char>(b)), 0) << b;
    // A code and its complement add up to 3, as in 0 with 3 and 1 with 2.
    EXPECT_EQ(ComplementCode('0'), '3');
    EXPECT_EQ(ComplementCode('3'), '0');
    EXPECT_EQ(ComplementCode('1'), '2');
    EXPECT_EQ(ComplementCode('2'), '1');
}

// Both files hold the same regions, once with LF and once with CRLF, so a carriage return must end
// up in neither a name nor a sequence.
TEST(ReadRegions, CaseAndLineEnds) {
    ScratchDir dir;
    const auto a = dir.Write("a.fa", ">one\nACgt\nac\n\n>two\nGGTT\n");
    const auto b = dir.Write("b.fa", ">one\r\nACgt\r\nac\r\n\r\n>two\r\nGGTT\r\n");
    const RegionTable ta = Read({a}, 10, 100);
    const RegionTable tb = Read({b}, 10, 100);
    ASSERT_EQ(ta.seqs.size(), 2u);
    EXPECT_EQ(ta.seqs[0], "012301");
    EXPECT_EQ(ta.seqs[1], "2233");
    EXPECT_EQ(ta.names[0], "one");
    EXPECT_EQ(ta.seqs, tb.seqs);
    EXPECT_EQ(ta.names, tb.names);
}

// A header directly followed by another leaves a region of length zero. Only the first '>' opens a
// header: later ones belong to the name, and leading spaces are kept.
TEST(ReadRegions, EmptyRegionsAndNames) {
    ScratchDir dir;
    const auto a = dir.Write("a.fa", ">first\n>\nAC\n>  spaced >x\nG\n");
    const RegionTable t = Read({a}, 10, 100);
    ASSERT_EQ(t.seqs.size(), 3u);
    EXPECT_EQ(t.seqs[0], "");
    EXPECT_EQ(t.names[1], "");
    EXPECT_EQ(t.seqs[1], "01");
    EXPECT_EQ(t.names[2], "  spaced >x");
    EXPECT_EQ(t.seqs[2], "2");
}

// A '>' ends the bases wherever it stands, so AAC is stored as 001 before r1 opens.
TEST(ReadRegions, HeaderInTheMiddleOfALine) {
    ScratchDir dir;
    const auto a = dir.Write("a.fa", ">r0\nAAC>r1 rest\nGT\n");
    const RegionTable t = Read({a}, 10, 100);
    ASSERT_EQ(t.seqs.size(), 2u);
    EXPECT_EQ(t.seqs[0], "001");
    EXPECT_EQ(t.names[1], "r1 rest");
    EXPECT_EQ(t.seqs[1], "23");
}

// With a limit of 4, ACGT fills the region and the rest is skipped up to the next header without
// being validated. With 7, the six bases leave room for one more, so N is examined and refused.
TEST(ReadRegions, LengthLimitDropsBytesUnseen) {
    ScratchDir dir;
    const auto a = dir.Write("a.fa", ">r\nACGTAC\nN*- 9\n>s\nAC\n");
    const RegionTable t = Read({a}, 10, 4);
    ASSERT_EQ(t.seqs.size(), 2u);
    EXPECT_EQ(t.seqs[0], "0123");
    EXPECT_EQ(t.seqs[1], "01");
    RegionReadResult r;
    Read({a}, 10, 7, &r);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Invalid character N encountered in data file ... Aborting\n");
}

// A limit of 0 makes each region full from the start: the space, N and '*' pass unchecked, while
// headers still open regions and set names.
TEST(ReadRegions, ZeroLength) {
    ScratchDir dir;
    const auto a = dir.Write("a.fa", ">r\nAC N\n\r>s\n*\n");
    const RegionTable t = Read({a}, 10, 0);
    ASSERT_EQ(t.seqs.size(), 2u);
    EXPECT_EQ(t.seqs[0], "");
    EXPECT_EQ(t.seqs[1], "");
    EXPECT_EQ(t.names[1], "s");
}

// A header counts only once its line end has been read, so ">cut" adds neither a region nor a
// name.
TEST(ReadRegions, HeaderCutOffByTheEndOfTheFile) {
    ScratchDir dir;
    const auto a = dir.Write("a.fa", ">r\nAC\n>cut");
    const auto b = dir.Write("b.fa", "GG\n>s\nT\n");
    RegionTable t = Read({a}, 10, 100);
    ASSERT_EQ(t.seqs.size(), 1u);
    EXPECT_EQ(t.seqs[0], "01");
    // The cut-off header opens nothing: the bases at the top of b continue region r.
    t = Read({a, b}, 10, 100);
    ASSERT_EQ(t.seqs.size(), 2u);
    EXPECT_EQ(t.seqs[0], "0122");
    EXPECT_EQ(t.names[1], "s");
}

// The limit applies to the region, not to its part in one file: with 3, AC from the first file
// leaves room for just the G of the second.
TEST(ReadRegions, BasesContinueAcrossFilesUpToTheLimit) {
    ScratchDir dir;
    const auto a = dir.Write("a.fa", ">r\nAC\n");
    const auto b = dir.Write("b.fa", "\nGTTT\n>s\nA\n");
    RegionTable t = Read({a, b}, 10, 100);
    ASSERT_EQ(t.seqs.size(), 2u);
    EXPECT_EQ(t.seqs[0], "012333");
    t = Read({a, b}, 10, 3);
    EXPECT_EQ(t.seqs[0], "012");
    EXPECT_EQ(t.seqs[1], "0");
}

// Line ends alone are not bases, so files without a header succeed with an empty table.
TEST(ReadRegions, NoHeaderReadsNothing) {
    ScratchDir dir;
    const auto a = dir.Write("a.fa", "\n\r\n");
    const auto b = dir.Write("b.fa", "");
    const RegionTable t = Read({a, b}, 10, 100);
    EXPECT_EQ(t.seqs.size(), 0u);
}

TEST(ReadRegions, BasesBeforeTheFirstHeaderAreRefused) {
    ScratchDir dir;
    const auto a = dir.Write("a.fa", "\nAC\n>r\nA\n");
    RegionReadResult r;
    Read({a}, 10, 100, &r);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "prog: " + a + ":2: bases before the first header\n");
    // Also when the first file holds no header at all, and also with maxlenregion 0.
    const auto empty = dir.Write("e.fa", "\n");
    // Line numbers start again with each file, so the line in e.fa does not shift the 2. The limit
    // of 0 does not let these bases be dropped unseen, as no region is open yet.
    Read({empty, a}, 10, 0, &r);
    EXPECT_EQ(r.message, "prog: " + a + ":2: bases before the first header\n");
    // An invalid byte there is an invalid character.
    const auto c = dir.Write("c.fa", "N\n>r\n");
    Read({c}, 10, 100, &r);
    EXPECT_EQ(r.message, "Invalid character N encountered in data file ... Aborting\n");
}

TEST(ReadRegions, MoreRegionsThanTheTableHolds) {
    ScratchDir dir;
    const auto a = dir.Write("a.fa", ">a\nA\n>b\r\nC\r\n\r\n>c\nG\n");
    RegionReadResult r;
    RegionTable t = Read({a}, 3, 100, &r);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(t.seqs.size(), 3u);
    Read({a}, 2, 100, &r);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "prog: " + a + ":6: more than 2 regions (maxnumRegions)\n");
    Read({a}, 0, 100, &r);
    EXPECT_EQ(r.message, "prog: " + a + ":1: more than 0 regions (maxnumRegions)\n");
    // A header cut off by the end of the file does not count.
    const auto b = dir.Write("b.fa", ">a\nA\n>b\nC\n>cut");
    Read({b}, 2, 100, &r);
    EXPECT_TRUE(r.ok);
}

// If a long header were cut, its remaining x characters would be taken for bases and refused.
TEST(ReadRegions, LongHeadersAreKeptWhole) {
    ScratchDir dir;
    const std::string name(3000, 'x');
    const auto a = dir.Write("a.fa", ">" + name + "\nAC\n>short\nG\n");
    const RegionTable t = Read({a}, 10, 100);
    ASSERT_EQ(t.seqs.size(), 2u);
    EXPECT_EQ(t.names[0], name);
    EXPECT_EQ(t.names[1], "short");
    EXPECT_EQ(t.seqs[1], "2");
}

// Without names the vector stays empty instead of holding blanks, so it can't be indexed alongside
// seqs.
TEST(ReadRegions, NamesOnlyWhenAsked) {
    ScratchDir dir;
    const auto a = dir.Write("a.fa", ">a\nA\n");
    RegionTable t;
    ASSERT_TRUE(TryReadRegions({a}, 10, 10, false, t).ok);
    EXPECT_EQ(t.seqs.size(), 1u);
    EXPECT_TRUE(t.names.empty());
}

TEST(ReadRegions, Failures) {
    ScratchDir dir;
    RegionReadResult r;
    const auto dirPath = dir.Path();
    Read({dirPath}, 10, 100, &r);  // a directory opens but can't be read
    EXPECT_EQ(r.message, "prog: " + dirPath + ": cannot read: Is a directory\n");
    Read({dir.Path() + "/missing.fa"}, 10, 100, &r);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              "Error opening sequence data file " + dir.Path() + "/missing.fa ... Aborting\n");
    // Between bases a space is an invalid character, unlike a line end.
    const auto a = dir.Write("a.fa", ">r\nAC GT\n");
    Read({a}, 10, 100, &r);
    EXPECT_EQ(r.message, "Invalid character   encountered in data file ... Aborting\n");
    // A byte outside ASCII appears in the message unchanged.
    const auto b = dir.Write("b.fa", std::string(">r\nA\xe9\n"));
    Read({b}, 10, 100, &r);
    EXPECT_EQ(r.message, std::string("Invalid character \xe9 encountered in data file ... Aborting\n"));
}

// EXPECT_EXIT runs its statement in a child process, so the exit doesn't end the test program and
// t stays untouched here.
TEST(ReadRegionsDeathTest, EndsWithStatusOne) {
    ScratchDir dir;
    const auto a = dir.Write("a.fa", ">r\nAXC\n");
    RegionTable t;
    SetProgramName("prog");
    // Standard error names the file, line and column of the letter and the region's header.
    EXPECT_EXIT(ReadRegions({a}, 10, 100, RegionReadOptions(), t), ::testing::ExitedWithCode(1),
                "^prog: " + a + ":2: column 2: 'X' in region \"r\" is no base");
    EXPECT_EXIT(ReadRegions({dir.Path() + "/none"}, 10, 100, RegionReadOptions(), t),
                ::testing::ExitedWithCode(1), "");
}

// AACG is 0012; read backwards it is 2100, and complementing each code gives 1233, which is CGTT.
// ACGT is its own reverse complement.
TEST(Reverse, ComplementsAndReverses) {
    char out[16];
    const std::string aacg = Code("AACG");
    Reverse(aacg.c_str(), out);
    EXPECT_EQ(std::string(out), Code("CGTT"));
    const std::string acgt = Code("ACGT");
    Reverse(acgt.c_str(), out);
    EXPECT_EQ(std::string(out), acgt);
    // The buffer still holds the previous result, so this passes only if the terminator is written
    // for empty input too.
    Reverse("", out);
    EXPECT_EQ(std::string(out), "");
    EXPECT_EQ(ReverseComplement(aacg), Code("CGTT"));
    EXPECT_EQ(ReverseComplement(""), "");
}

TEST(ReverseDeathTest, InvalidCharacter) {
    char out[8];
    EXPECT_EXIT(Reverse("0x1", out), ::testing::ExitedWithCode(1), "");
}

// Decoding overwrites its argument, hence the writable array instead of a literal.
TEST(DecodeSequence, Letters) {
    char s[] = "0123321";
    DecodeSequence(s);
    EXPECT_STREQ(s, "ACGTTGC");
    std::string e;
    DecodeSequence(e);
    EXPECT_EQ(e, "");
    std::string t = "30";
    DecodeSequence(t);
    EXPECT_EQ(t, "TA");
}

// Letters are not accepted as codes, so a string that is already decoded must not be passed again.
TEST(DecodeSequenceDeathTest, InvalidCharacter) {
    char s[] = "01A";
    EXPECT_EXIT(DecodeSequence(s), ::testing::ExitedWithCode(1), "");
}

// Text without leading digits counts as 0 and trailing text is ignored. Negative values and those
// above 2147483647 are refused, including one too large for 64 bits.
TEST(ParseCountArgument, LikeStrtolWithoutNegatives) {
    int v = -1;
    EXPECT_TRUE(ParseCountArgument("42", v));
    EXPECT_EQ(v, 42);
    EXPECT_TRUE(ParseCountArgument("abc", v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(ParseCountArgument("12xyz", v));
    EXPECT_EQ(v, 12);
    EXPECT_TRUE(ParseCountArgument("2147483647", v));
    EXPECT_FALSE(ParseCountArgument("-1", v));
    EXPECT_FALSE(ParseCountArgument("2147483648", v));
    EXPECT_FALSE(ParseCountArgument("99999999999999999999", v));
}
