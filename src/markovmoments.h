// The sums over all words of length k of m^j, for the powers j of the closed sum of ln P(X > 0)
// (markovnonesum.h), m = positions * (word probability) under a Markov model: the j-th powers
// of the transitions multiplied along the paths of the chain, all powers side by side.
#ifndef MARKOVMOMENTS_H
#define MARKOVMOMENTS_H

#include <vector>

struct MarkovModel;

constexpr int kMomentTerms = 12;
constexpr int kMomentPower[kMomentTerms] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22};

// moment[n] = sum over every word of m^kMomentPower[n]; `work` is working space. The same bits
// with AVX2 and without.
void MarkovMoments(const MarkovModel& m, int k, double positions, std::vector<double>& work, double* moment);

#endif
