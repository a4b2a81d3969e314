// The logarithms of a Markov window's expected word counts from per-transition logarithms:
// ln m = ln(positions) + ln p(first context) + the sum of ln P over the word's transitions,
// 4^(order+1) + 4^order logarithms where the words are 4^k, instead of one per word.
#ifndef TRANSITIONLOG_H
#define TRANSITIONLOG_H

#include <vector>

struct MarkovModel;

// logMeans[l] for every word l of length k (at least the model's order); a transition or a
// context of probability 0 gives -inf. `lnP` is working space. Each entry lies within a few
// units in the last place of its largest term of ln(positions * word probability).
void FillWordLogMeans(const MarkovModel& m, int k, double positions, std::vector<double>& lnP,
                      std::vector<double>& logMeans);

#endif
