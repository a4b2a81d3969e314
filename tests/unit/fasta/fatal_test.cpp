// The fatal handler: the seam through which the fuzz targets survive refused input.
#include "common/fatal.h"

#include <gtest/gtest.h>

#include <string>

#include "common/messages.h"

namespace {

struct Thrown {
    std::string message;
};

// Throwing is how control gets back out of Fatal and FailAt, so the ADD_FAILURE after each call
// runs only if the call returns.
[[noreturn]] void Throw(const std::string& message) { throw Thrown{message}; }

void Ignore(const std::string&) {}

}  // namespace

TEST(FatalHandler, GetsTheMessageInsteadOfTheExit) {
    ASSERT_EQ(SetFatalHandler(Throw), nullptr);  // the programs run without one
    try {
        Fatal("prog", "in.fa", 3, "bad input");
        ADD_FAILURE() << "Fatal returned";
    } catch (const Thrown& t) {
        EXPECT_EQ(t.message, "prog: in.fa:3: bad input");
    }
    SetProgramName("wordscan");
    try {
        FailAt("t.tsv", 2, "line has fewer than 3 fields");
        ADD_FAILURE() << "FailAt returned";
    } catch (const Thrown& t) {
        EXPECT_EQ(t.message, "wordscan: t.tsv:2: line has fewer than 3 fields");
    }
    // The call hands back the handler it replaces, so this line both checks that Throw was still
    // installed and clears it for later tests.
    EXPECT_EQ(SetFatalHandler(nullptr), Throw);
}

TEST(FatalHandlerDeathTest, AHandlerThatReturnsStillEndsTheRun) {
    // The statement runs in a child process, so Ignore is never installed in this one.
    EXPECT_EXIT(
        {
            SetFatalHandler(Ignore);
            Fatal("prog", "", 0, "bad");
        },
        testing::ExitedWithCode(1), "^prog: bad\n$");
}
