// Spaced words under a Markov background. A spaced word's probability is taken as that of its
// runs of adjacent match positions, each by the chain (its first min(order, run) letters from
// the stationary distribution, the rest by transitions), the runs independent of each other:
// the skipped bases between runs are not conditioned on. A pattern of one run is a contiguous
// word, and gets exactly the contiguous word's probability.
#ifndef SPACEDPROB_H
#define SPACEDPROB_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/markovmodel.h"

// `runs`: the lengths of the pattern's runs of match positions, the first run (the word's
// highest letters) first. The word's probability, one word at a time.
double SpacedWordProbMarkov(int64_t word, const MarkovModel& m, const std::vector<int>& runs);

// The probabilities of all 4^k words (k the runs' total), each bit for bit what
// SpacedWordProbMarkov gives.
void FillSpacedWordProbTable(const MarkovModel& m, const std::vector<int>& runs, std::vector<double>& probs);

// ln(positions x probability) of all 4^k words, as FillWordLogMeans gives them for contiguous
// words: sums of the runs' logarithms, each within a few units in the last place of its
// largest term.
void FillSpacedWordLogMeans(const MarkovModel& m, const std::vector<int>& runs, double positions,
                            std::vector<double>& logMeans);

// A window's probabilities of the runs of match positions, by run length: entry x of length r
// is the probability of run letters x as SpacedWordProbMarkov takes it, so that a word's
// probability is a product of lookups with the same bits. Runs longer than kMaxTabledRun are
// left to the model (their tables would outgrow the words a window looks up). The logarithms,
// as FillSpacedWordLogMeans adds them, are filled only for the sums that take them.
constexpr int kMaxTabledRun = 4;
struct SpacedRunTables {
    const MarkovModel* model = nullptr;
    std::vector<std::vector<double>> probs, logs;  // by run length; empty: not tabled
    bool someZero = false;  // some tabled probability is 0
    // With every run tabled, each run's place in the word and its table, first run first:
    // a word's lookups without a walk over the lengths.
    bool allTabled = false;
    std::vector<int> shift;
    std::vector<uint32_t> mask;
    std::vector<const double*> table, logTable;  // logTable: with the logarithms
    std::vector<double> lnP;  // working space of the logarithms
};

// Fills the tables of the run lengths of `runs` from the window model `m` (kept by address
// until the next fill), with their logarithms when `logs` (the geometric sum takes them).
void FillSpacedRunTables(const MarkovModel& m, const std::vector<int>& runs, bool logs, SpacedRunTables& t);

// The word's probability from the tables (the model for untabled runs): the bits of
// SpacedWordProbMarkov.
double SpacedWordProbUntabled(int64_t word, const std::vector<int>& runs, const SpacedRunTables& t);
inline double SpacedWordProbTabled(int64_t word, const std::vector<int>& runs, const SpacedRunTables& t) {
    if (!t.allTabled) return SpacedWordProbUntabled(word, runs, t);
    const size_t n = t.shift.size();
    double prob = t.table[0][(word >> t.shift[0]) & t.mask[0]];
    for (size_t j = 1; j < n; ++j) prob = prob * t.table[j][(word >> t.shift[j]) & t.mask[j]];
    return prob;
}

// ln(probability) of the word from the logarithm tables (every run tabled, logarithms filled):
// the sum of its runs' logarithms in run order, the bits FillSpacedWordLogMeans gives before
// ln(positions).
double SpacedWordLogProbTabled(int64_t word, const SpacedRunTables& t);

#endif
