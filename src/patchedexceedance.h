// ln P(X > cmin) of many words at once, each with its expected count, the logarithm the closed
// forms take (NaN where they do not hold, as PoissonLogAboveZeroGivenLogsMany leaves it) and
// its ln P(X > 0): the words a query and a window share, for the closed Markov sum.
#ifndef PATCHEDEXCEEDANCE_H
#define PATCHEDEXCEEDANCE_H

#include <cstddef>
#include <vector>

#include "common/growto.h"

struct ExceedanceWork {
    std::vector<double> means, logs, twos, values;
    std::vector<size_t> at;
    std::vector<int> cmins;
    // PatchedDifferences' words of the general way.
    std::vector<double> restMeans, restLogs, restNone, restExceed;
    std::vector<size_t> restAt;
    std::vector<int> restCmins;
    // PatchedDifferences' words of cmin 1 and 2 in the middle range.
    std::vector<double> middleMeans, middleTwos, middleValues;
    std::vector<size_t> middleAt;
};

// out[i] = ln P(X > cmins[i]) of means[i]: `none` for cmin 0, the closed forms' values where
// they hold, ln(1 - e^-m (1 + m)) and ln(1 - e^-m (1 + m + m^2/2)) for cmin 1 and 2 from the
// end of the closed forms to a mean of 700 (where 1 - P(X <= cmin) is at least 0.03 and
// nothing cancels; the suite's own exponential and logarithm, four at a time with AVX2, within
// a few units in the last place of the general tail), and the general tail elsewhere.
void PatchedExceedance(const int* cmins, const double* means, const double* logs, const double* none, size_t n,
                       ExceedanceWork& w, double* out);

// ln P(X > 1) - ln P(X > 0) = ln(1 - m / (e^m - 1)) for 0 < m < kClosedTailMean from ln m,
// as ln(m / 2) plus a series in m (no cancellation: 1 - m / (e^m - 1) = m/2 - m^2/12 + ...),
// within a few units in the last place of the difference of the closed forms. The same bits
// four at a time (OneOverZero4, patchedexceedance.cpp) and one at a time.
double LogOneOverZero(double mean, double logMean);

// out[i] = ln P(X > cmins[i]) - ln P(X > 0) of means[i], logs[i] its logarithm as the closed
// forms take it: LogOneOverZero for cmin 1 in the closed forms' range, and for cmin 1 and 2
// from there to a mean of 700 ln(1 - (m [+ m^2/2]) / (e^m - 1)) (the suite's own exponential and
// logarithm: within a few units in the last place of 1 of the tails' difference), four at a
// time where the machine has AVX2; the difference of ln P(X > 0) and PatchedExceedance elsewhere.
void PatchedDifferences(const int* cmins, const double* means, const double* logs, size_t n, ExceedanceWork& w,
                        double* out);

#endif
