// Reading and checking the merge actions.
#include "regions/mergeactions.h"

#include <gtest/gtest.h>

#include <climits>

#include "common/messages.h"
#include "test_util.h"

namespace {

// Goes through a real file, since ReadActions takes an opened RegionInput. The label "acts" is
// passed apart from the scratch path, so expected messages begin "prog: acts:" wherever the
// directory lies. A failed open is recorded by EXPECT_EQ but does not stop the helper.
ActionResult Parse(const std::string& text, std::vector<Action>& actions) {
    SetProgramName("prog");
    ScratchDir dir;
    RegionInput in;
    EXPECT_EQ(OpenRegionInput(in, dir.Write("acts", text)), 0);
    ActionResult r = ReadActions(in, "acts", actions);
    CloseRegionInput(in);
    return r;
}

Action Merge(long long r1, long long r2, long long overlap) {
    Action a;
    a.kind = ActionKind::Merge;
    a.region1 = r1;
    a.region2 = r2;
    a.overlap = overlap;
    a.dataLine = 2;
    return a;
}

// Sets no kind: the tests using it rely on a fresh Action being a removal.
Action Removal(long long r1) {
    Action a;
    a.region1 = r1;
    a.dataLine = 2;
    return a;
}

}  // namespace

TEST(ReadActions, FieldsOfBothKinds) {
    std::vector<Action> a;
    ASSERT_TRUE(
        Parse("merge\n0 1 f r 3\nremove\n4\nmerge\n2\t 3   x\tf  0\nEND\nmerge\n9 9 f f 1\n", a).ok);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].kind, ActionKind::Merge);
    EXPECT_EQ(a[0].region1, 0);
    EXPECT_EQ(a[0].region2, 1);
    EXPECT_EQ(a[0].orientation1, 'f');
    EXPECT_EQ(a[0].orientation2, 'r');
    EXPECT_EQ(a[0].overlap, 3);
    EXPECT_EQ(a[0].dataLine, 2);
    EXPECT_EQ(a[1].kind, ActionKind::Removal);
    EXPECT_EQ(a[1].region1, 4);
    EXPECT_EQ(a[2].region1, 2);
    EXPECT_EQ(a[2].region2, 3);
    EXPECT_EQ(a[2].orientation1, 'x');
    EXPECT_EQ(a[2].orientation2, 'f');
    EXPECT_EQ(a[2].overlap, 0);
    EXPECT_EQ(a[2].dataLine, 6);
}

TEST(ReadActions, NumbersBeyondTheRangeSaturate) {
    std::vector<Action> a;
    ASSERT_TRUE(Parse("merge\n9999999999999999999 -99999999999999999999999 f f "
                      "9223372036854775807\nremove\n+9223372036854775808\n",
                      a).ok);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].region1, LLONG_MAX);
    // The negative limit is -LLONG_MAX, one above LLONG_MIN, so even a saturated value can be
    // negated without overflow.
    EXPECT_EQ(a[0].region2, -LLONG_MAX);
    EXPECT_EQ(a[0].overlap, LLONG_MAX);
    EXPECT_EQ(a[1].region1, LLONG_MAX);
    std::vector<char> flags;
    // The overlap is 2^64, which would wrap to 0 in 64 bits and pass as a valid overlap;
    // saturated, it exceeds the 2 bases of region 0. The vector still holds the earlier actions on
    // entry, and the message expected below needs them replaced: region LLONG_MAX would be refused
    // first.
    ASSERT_TRUE(Parse("merge\n0 0 f f 18446744073709551616\n", a).ok);
    EXPECT_EQ(ValidateActions(a, "acts", {Code("AC")}, flags).message,
              "prog: acts:2: overlap 9223372036854775807 is longer than region 0 (2 bases)\n");
}

TEST(ReadActions, EndOfTheListAndKeywords) {
    struct Case {
        std::string text;
        std::vector<ActionKind> kinds;
    };
    // Keyword lines are matched by substring: "premerged" counts as a merge and "xxENDxx" ends the
    // list. A keyword line with neither word is a removal, as "merg" and "Merge" show.
    const Case cases[] = {
        {"", {}},
        {"END\n", {}},
        {"xxENDxx\nmerge\n0 1 f f 1\n", {}},
        {"  premerged stuff\n1 2 f f 1\nmerg\n5\nEND\n", {ActionKind::Merge, ActionKind::Removal}},
        {"Merge\n3\n", {ActionKind::Removal}},                  // case-sensitive
        {"remove\n7 END\nEND\n", {ActionKind::Removal}},        // data lines are not tested for END
        {"merge\n0 1 f f 2", {ActionKind::Merge}},              // no END, no final line end
        {"merge\r\n0 1 f r 3\r\nEND\r\n", {ActionKind::Merge}}, // CRLF
        {"merge" + std::string(3000, ' ') + "x\n0" + std::string(3000, '\t') + "1 f f 2\nEND\n",
         {ActionKind::Merge}},
    };
    for (const Case& c : cases) {
        std::vector<Action> a;
        ASSERT_TRUE(Parse(c.text, a).ok) << c.text;
        ASSERT_EQ(a.size(), c.kinds.size()) << c.text;
        for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].kind, c.kinds[k]) << c.text;
    }
    // The kinds alone would not reveal a carriage return spoiling the last field, so the values
    // are checked too.
    std::vector<Action> a;
    ASSERT_TRUE(Parse("merge\r\n0 1 f r 3\r\n", a).ok);
    EXPECT_EQ(a[0].orientation2, 'r');
    EXPECT_EQ(a[0].overlap, 3);
}

TEST(ReadActions, RefusesMalformedActions) {
    const std::string fields =
        "merge data line without all its fields (left index, right index, two orientations, "
        "overlap)\n";
    struct Case {
        std::string text;
        std::string message;
    };
    // The line named is the one at fault: a missing data line is reported at its keyword, an
    // incomplete one at the data line itself. A blank line is not skipped; its message depends on
    // whether a keyword or data was due there.
    const Case cases[] = {
        {"merge\n0 1 f f 1\n\nEND\n", "prog: acts:3: keyword line holds no word\n"},
        {" \t\r\n", "prog: acts:1: keyword line holds no word\n"},
        {"merge\n0 1 f f 1\nmerge\n", "prog: acts:3: keyword line 'merge' without its data line\n"},
        {"remove", "prog: acts:1: keyword line 'remove' without its data line\n"},
        {"merge\n0 1 f f\nEND\n", "prog: acts:2: " + fields},
        {"merge\n0 1 f\nEND\n", "prog: acts:2: " + fields},
        {"merge\n0 1\nEND\n", "prog: acts:2: " + fields},
        {"merge\n\nEND\n", "prog: acts:2: " + fields},
        {"merge\nx 1 f f 1\nEND\n", "prog: acts:2: " + fields},
        {"merge\n0 1 f f x\nEND\n", "prog: acts:2: " + fields},
        {"merge\n0 - f f 1\nEND\n", "prog: acts:2: " + fields},
        {"remove\n\t \nEND\n", "prog: acts:2: removal data line without its region index\n"},
        {"remove\nabc\nEND\n", "prog: acts:2: removal data line without its region index\n"},
    };
    for (const Case& c : cases) {
        std::vector<Action> a;
        const ActionResult r = Parse(c.text, a);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.message, c.message) << c.text;
    }
}

TEST(ValidateActions, IndicesOverlapsAndFlags) {
    SetProgramName("prog");
    const std::vector<std::string> seqs = {Code("CCGAT"), Code("TTATC"), Code("AC")};
    std::vector<char> flags;
    // Overlap 5 equals the full length of both regions, the largest value accepted. Flags hold 1
    // for each region that no action names, here region 2.
    ActionResult r = ValidateActions({Merge(0, 1, 5)}, "acts", seqs, flags);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(flags, (std::vector<char>{0, 0, 1}));
    // The same vector is passed again: flags from the previous call must not survive, or regions 0
    // and 1 would stay 0.
    r = ValidateActions({Removal(2)}, "acts", seqs, flags);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(flags, (std::vector<char>{1, 1, 0}));
    struct Case {
        std::vector<Action> actions;
        std::string message;
    };
    const std::string invalid = "Invalid region in spec file specified\n";
    // Index 3 is the first one past the three regions, and 1LL << 40 would become a valid 0 if cut
    // to 32 bits. With two faulty actions the earlier one is reported, so overlap 9 wins over
    // region 7. The overlap is held against both regions, whichever side the short one is on.
    const Case cases[] = {
        {{Merge(0, 1, 1), Removal(3)}, invalid},
        {{Removal(-1)}, invalid},
        {{Merge(0, 1LL << 40, 1)}, invalid},
        {{Merge(3, 0, 1)}, invalid},
        {{Merge(0, 1, 9), Removal(7)}, "prog: acts:2: overlap 9 is longer than region 0 (5 bases)\n"},
        {{Merge(0, 2, 3)}, "prog: acts:2: overlap 3 is longer than region 2 (2 bases)\n"},
        {{Merge(2, 0, 3)}, "prog: acts:2: overlap 3 is longer than region 2 (2 bases)\n"},
        {{Merge(0, 1, -1)}, "prog: acts:2: overlap -1 is negative\n"},
    };
    for (const Case& c : cases) {
        r = ValidateActions(c.actions, "acts", seqs, flags);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
    }
}
