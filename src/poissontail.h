// Closed forms of ln P(X > 0) and ln P(X > 1) for small Poisson means, where the upper tail is
// the smaller half and 1 - P(X <= c) would cancel; and the same for many means at once, four
// to a step where the machine has AVX2, with the same bits.
#ifndef POISSONTAIL_H
#define POISSONTAIL_H

#include <cstddef>

// The closed forms hold for 0 < mean < kClosedTailMean; there P(X = 0) is at least 0.5016.
constexpr double kClosedTailMean = 0.69;

double LogAboveZero(double mean);
double LogAboveOne(double mean);

// out[i] = PoissonLogExceedance(cmin, means[i]) for cmin 0 or 1, bit for bit.
void PoissonLogExceedanceMany(int cmin, const double* means, double* out, size_t n);

#endif
