// Window scores: the per-word Poisson values of a window combined into one number, by the
// whole-profile mean, the weighted geometric or the weighted arithmetic combiner. The setup
// (scoresetup.h) and the working space (scorescratch.h) come with it.
#ifndef WINDOWSCORE_H
#define WINDOWSCORE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "src/scorescratch.h"
#include "src/scoresetup.h"

// The score of one window. Warnings are appended to `err`. When `nonNegative` (every count the
// window background was built from is at least 0, so every expected count is finite and not
// negative) words that add exactly 0 are skipped and every probability comes from one table;
// otherwise every word is computed one by one. `present2`, when given, is the bit set of the
// words whose window count is at least 1 (as queryPresent): the words both sides hold are then
// found by intersecting the two sets instead of looking up every query word; the same words
// are visited in the same order. The geometric combiner takes it only from a window with no
// count below 0.
// Every fast path gives the bits of the word-by-word sum except the geometric one where every
// expected count is above 0: it sums by composition class (letters) or from per-transition
// logarithms (Markov), adding the same terms in another order from values that may differ in
// their last bits, and stays within kGeometricSumBound of the word-by-word sum, relative.
constexpr double kGeometricSumBound = 1e-12;
// `twice2`, when given with present2, is the same for the words whose window count is at least
// 2; it spares finding them, and lets a numbered query carry its shared words from window to
// window.
double ScoreWindow(const ScoreSetup& s, const int* counts2, int len2, const Background& bkg2,
                   bool nonNegative, ScoreScratch& scratch, std::string& err,
                   const uint64_t* present2 = nullptr, const uint64_t* twice2 = nullptr);

// The scores of one window against n queries, scores[i] for setups[i]: for every query the
// bits ScoreWindow gives, called for the queries in turn on the same scratch. Where values are
// kept for several queries (whole-profile and arithmetic combiners), the sums of a few queries
// are added side by side instead of one after another.
void ScoreWindowMany(const ScoreSetup* const* setups, size_t n, const int* counts2, int len2,
                     const Background& bkg2, bool nonNegative, ScoreScratch& scratch, std::string& err,
                     const uint64_t* present2, const uint64_t* twice2, double* scores);

#endif
