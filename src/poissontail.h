// Poisson values of the most common counts for many means at once, four to a step where the
// machine has AVX2, with the bits of the one-at-a-time functions: P(X = 0), and the closed
// forms of ln P(X > 0) and ln P(X > 1) for small means, where the upper tail is the smaller
// half and 1 - P(X <= c) would cancel.
#ifndef POISSONTAIL_H
#define POISSONTAIL_H

#include <cstddef>

// The closed forms hold for 0 < mean < kClosedTailMean; there P(X = 0) is at least 0.5016.
constexpr double kClosedTailMean = 0.69;

double LogAboveZero(double mean);
double LogAboveOne(double mean);

// out[i] = PoissonLogExceedance(cmin, means[i]) for cmin 0 or 1, bit for bit.
void PoissonLogExceedanceMany(int cmin, const double* means, double* out, size_t n);

// out[i] = PoissonNone(means[i]), bit for bit.
void PoissonNoneMany(const double* means, double* out, size_t n);

#endif
