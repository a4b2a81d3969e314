// Spaced words under a Markov background. A spaced word's probability is taken as that of its
// runs of adjacent match positions, each by the chain (its first min(order, run) letters from
// the stationary distribution, the rest by transitions), the runs independent of each other:
// the skipped bases between runs are not conditioned on. A pattern of one run is a contiguous
// word, and gets exactly the contiguous word's probability.
#ifndef SPACEDPROB_H
#define SPACEDPROB_H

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

#endif
