// Poisson values of the most common counts for many means at once, four to a step where the
// machine has AVX2, with the bits of the one-at-a-time functions: P(X = 0), and the closed
// forms of ln P(X > c) for c = 0, 1, 2 and small means, where the upper tail is the smaller
// half and 1 - P(X <= c) would cancel.
#ifndef POISSONTAIL_H
#define POISSONTAIL_H

#include <cstddef>

// The closed forms hold for 0 < mean < kClosedTailMean; there P(X = 0) is at least 0.5016.
constexpr double kClosedTailMean = 0.69;

double LogAboveZero(double mean);
double LogAboveOne(double mean);
double LogAboveTwo(double mean);
// The same from ln(mean) as FastLog gives it.
double LogAboveZeroGivenLog(double mean, double logMean);
double LogAboveOneGivenLog(double mean, double logMean);
double LogAboveTwoGivenLog(double mean, double logMean);

// PoissonLogExceedance(cmin, mean), bit for bit, from logMean = FastLog(mean) where the closed
// forms hold (NaN elsewhere, as PoissonLogAboveZeroMany keeps it).
double PoissonLogExceedanceGivenLog(int cmin, double mean, double logMean);

// out[i] = PoissonLogExceedance(0, means[i]), bit for bit, and logs[i] = FastLog(means[i])
// where the closed forms hold, NaN elsewhere.
void PoissonLogAboveZeroMany(const double* means, double* out, double* logs, size_t n);

// out[i] = PoissonLogExceedance(1, means[i]), bit for bit, with the logs kept by
// PoissonLogAboveZeroMany.
void PoissonLogAboveOneGivenLogs(const double* means, const double* logs, double* out, size_t n);

// out[i] = PoissonNone(means[i]), bit for bit.
void PoissonNoneMany(const double* means, double* out, size_t n);

#endif
