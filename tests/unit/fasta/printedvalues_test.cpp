// What the decimals make of a track's scores: few printed values against many told apart by
// more decimals is said, with the --digits that tells them apart; else nothing.
#include "fasta/printedvalues.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Warning(int digits, uint64_t windows, double base, double step) {
    PrintedValues p;
    StartPrintedValues(p, digits);
    for (uint64_t i = 0; i < windows; ++i) AddPrintedValue(p, base + step * (double)(i % 5000));
    return PrintedValuesWarning(p, "q");
}

TEST(PrintedValues, SaysWhenTheDecimalsHideTheScores) {
    // Scores 1e-6 apart over 0.0001 to 0.0051: four decimals print 51 values... more than 20.
    EXPECT_EQ(Warning(4, 6000, 0.0001, 1e-6), "");
    // 1e-8 apart below 0.00005: four decimals print all as 0.0000; five tell 6 values apart,
    // seven 501, eight 5000 (counted to 1000).
    EXPECT_EQ(Warning(4, 6000, 0, 1e-8),
              "query 'q': its 6000 scored windows print as 1 value with 4 decimals; --digits 8 tells at least "
              "1000 apart");
    // 1e-7 apart from 0.0001: 0.0001 to 0.0006 at four decimals, 5000 values at seven.
    EXPECT_EQ(Warning(4, 6000, 0.0001, 1e-7),
              "query 'q': its 6000 scored windows print as 6 distinct values with 4 decimals (1501 of them as "
              "one value); --digits 7 tells at least 1000 apart");
    // Too few windows to say anything; more decimals no better (the scores take 3 values).
    EXPECT_EQ(Warning(4, 150, 0, 1e-8), "");
    PrintedValues p;
    StartPrintedValues(p, 4);
    for (int i = 0; i < 3000; ++i) AddPrintedValue(p, i % 3 ? 0.5 : 0.25);
    EXPECT_EQ(PrintedValuesWarning(p, "q"), "");
    // At 17 decimals there is nothing more to ask for.
    EXPECT_EQ(Warning(17, 6000, 0, 1e-8), "");
}

}  // namespace
