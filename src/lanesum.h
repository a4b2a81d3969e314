// A weighted sum over many values in sixteen independent lanes, so that the additions do not
// wait on one another: lane j adds the terms j, j + 16, j + 32, ..., and the lanes are added
// pairwise at the end. The vector and the scalar forms take the same steps (the same bits).
// A non-finite value spreads as it would in a plain sum: -inf times weight 0 gives NaN.
#ifndef LANESUM_H
#define LANESUM_H

#include <cstddef>

double LaneWeightedSum(const double* values, const double* weights, size_t n);

#endif
