// Poisson values of the most common counts for many means at once, four to a step where the
// machine has AVX2, with the bits of the one-at-a-time functions: P(X = 0), and ln P(X > c)
// for c = 0, 1 through the closed forms where they hold and the general tail elsewhere.
#ifndef POISSONTAIL_H
#define POISSONTAIL_H

#include <cstddef>

#include "src/closedtail.h"

// PoissonLogExceedance(cmin, mean), bit for bit, from logMean = FastLog(mean) where the closed
// forms hold (NaN elsewhere, as PoissonLogAboveZeroMany keeps it).
double PoissonLogExceedanceGivenLog(int cmin, double mean, double logMean);

// out[i] = PoissonLogExceedance(0, means[i]), bit for bit, and logs[i] = FastLog(means[i])
// where the closed forms hold, NaN elsewhere.
void PoissonLogAboveZeroMany(const double* means, double* out, double* logs, size_t n);

// out[i] = ln P(X > 0) of means[i] from logs[i], a logarithm of means[i] the caller computed
// in its own way (within a few units in the last place): through the closed forms where they
// hold; elsewhere logs[i] becomes NaN, as PoissonLogAboveZeroMany leaves it, and out[i] is
// ln(1 - e^-m) from the suite's own exponential and logarithm where the mean is at most 700
// (within a few units in the last place of PoissonLogExceedance(0, m)), and
// PoissonLogExceedance(0, m) bit for bit otherwise.
void PoissonLogAboveZeroGivenLogsMany(const double* means, double* logs, double* out, size_t n);

// out[i] = PoissonLogExceedance(1, means[i]), bit for bit, with the logs kept by
// PoissonLogAboveZeroMany.
void PoissonLogAboveOneGivenLogs(const double* means, const double* logs, double* out, size_t n);
// Both in one pass: PoissonLogAboveZeroMany into `zero` and `logs`, then
// PoissonLogAboveOneGivenLogs into `one`, bit for bit.
void PoissonLogAboveZeroOneMany(const double* means, double* zero, double* one, double* logs, size_t n);

// out[i] = PoissonNone(means[i]), bit for bit.
void PoissonNoneMany(const double* means, double* out, size_t n);

#endif
