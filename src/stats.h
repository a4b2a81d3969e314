// Poisson statistics and word probabilities under letter and Markov backgrounds.
#ifndef STATS_H
#define STATS_H

#include <cmath>
#include <cstdint>

#include "src/fastexp.h"

class Genome;
struct MarkovModel;

// Largest mean whose exp() is finite; beyond it P(X <= x) is summed in log space.
constexpr double kExpOverflowMean = 709.782712893384;

// P(X <= x) for X Poisson with mean `mean`: the terms 1, mean/1, (mean/1)(mean/2), ... summed
// from j = 0 and divided by exp(mean) (FastExp, which the vector forms share).
double PoissonDistribution(int x, double mean);

// PoissonDistribution(0, mean), the most common case, inline: the sum is then the one term 1.
inline double PoissonNone(double mean) {
    return mean > kExpOverflowMean ? PoissonDistribution(0, mean) : 1.0 / FastExp(mean);
}

// PoissonDistribution(1, mean) inline, the same bits: the sum of its two terms is 1 + mean.
inline double PoissonBelowTwo(double mean) {
    return mean > kExpOverflowMean ? PoissonDistribution(1, mean) : (1.0 + mean) / FastExp(mean);
}

// P(X < cmin), that is PoissonDistribution(cmin - 1, mean), for any cmin (INT_MIN included).
double PoissonBelow(int cmin, double mean);

// P(min(X1, X2) >= c) for independent Poisson counts with means mean1 and mean2.
double PoissonMin(int c, double mean1, double mean2);

// n! as a double, 0 for negative n.
double Factorial(int n);

// ln P(X > cmin) for X Poisson with mean `mean`. Where the upper tail is the smaller half it is
// summed directly, so tiny tails keep their size instead of cancelling in 1 - P(X <= cmin);
// elsewhere the value is log(1 - PoissonDistribution(cmin, mean)).
double PoissonLogExceedance(int cmin, double mean);

// Probability of a word (index `word`, length k) under independent letters: the letter
// frequencies multiplied from the last letter to the first.
double ComputeWordProbIID(int64_t word, const double* bkg, int k);

// Probability of a word under a Markov model of order mo (k >= mo): transition probabilities
// along the word from 1.0, then the stationary probability of its first mo letters.
double ComputeWordProb(long word, Genome* bkg, int k, int mo);
double ComputeWordProbGivenPrefix(long prefix, long suffix, Genome* bkg, int k, int mo);

// The same product, over the compact model the scorers fill.
double ComputeWordProbMarkov(int64_t word, const MarkovModel& bkg, int k);

#endif
