// Spaced words grouped by their runs' letters: under a Markov background a spaced word's
// probability is the product of its runs' probabilities, so the words whose runs of each
// length hold the same letters in another order share it (up to the order of the product),
// as the words of a composition class do under letters. A pattern of runs 2,1,1,2 has 1360
// classes of its 4096 words, one of runs 1,2,1,1,1 has 560.
#ifndef SPACEDCLASSES_H
#define SPACEDCLASSES_H

#include <cstdint>
#include <memory>
#include <vector>

#include "src/weightrow.h"

struct WeightTables;

// Patterns of more letters are left to the sum over every word: 4^k class numbers outgrow it.
constexpr int kMaxClassedWeight = 10;

struct SpacedClasses {
    std::vector<int> runs;           // what they were made for (empty: nothing yet)
    std::vector<uint32_t> classOf;   // per word
    std::vector<uint32_t> first;     // per class: its first word
    // Per run (first run first), the letters of every class's first word there: runs that
    // are tabled (kMaxTabledRun; a longer one leaves this empty).
    std::vector<std::vector<uint8_t>> runLetters;
};

// Groups the 4^k words of a pattern of these runs (k their total).
void BuildSpacedClasses(const std::vector<int>& runs, SpacedClasses& c);

// Per class, the total of its words' weights (integers, exact in doubles).
void SpacedClassWeights(const SpacedClasses& c, const WeightRow& weights, std::vector<double>& totals);

// A window's values of the classes, kept for the queries of the window (as the sum over every
// word keeps its words'): each class's expected count, its logarithm and ln P(X > 0); and for
// the weight rows met, their class totals and the window's sum of weighted ln P(X > 0).
struct SpacedClassValues {
    SpacedClasses classes;
    uint64_t window = 0;             // 0: nothing kept
    double positions = 0;
    bool finite = false;             // every class probability normal and every value finite
    std::vector<double> means, logs, none;
    struct Row {
        std::shared_ptr<const WeightTables> tables;  // held, so that its address names it
        std::vector<double> totals;
        uint64_t window = 0;
        double positions = 0;
        double noneSum = 0;
    };
    std::vector<Row> rows;           // a few, the latest met last
};

#endif
