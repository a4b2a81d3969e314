/*
 * Adds up values[i] * weights[i] in sixteen running sums, with AVX2 where HaveAvx2 reports it and
 * in plain loops otherwise, then folds the sums into one.
 */
#include "src/lanesum.h"

#include <immintrin.h>

#include "common/cpufeatures.h"

namespace {

constexpr size_t kLanes = 16;

// The lanes added pairwise: lane j with lane j + 8, then j + 4, j + 2, j + 1.
double FoldLanes(double* lane) {
    // The width goes 8, 4, 2, 1 and then 0, which ends the loop; the caller's lanes are
    // overwritten on the way.
    for (size_t half = kLanes / 2; half >= 1; half /= 2)
        for (size_t j = 0; j < half; ++j) lane[j] = lane[j] + lane[j + half];
    return lane[0];
}

__attribute__((target("avx2"))) double LaneSumAvx2(const double* v, const double* w, size_t n) {
    // Register r holds lanes 4r to 4r + 3, so the stores below put every lane back at its own
    // index.
    __m256d a[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
    size_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int r = 0; r < 4; ++r)
            a[r] = _mm256_add_pd(a[r], _mm256_mul_pd(_mm256_loadu_pd(v + i + 4 * r),
                                                     _mm256_loadu_pd(w + i + 4 * r)));
    double lane[kLanes];
    for (int r = 0; r < 4; ++r) _mm256_storeu_pd(lane + 4 * r, a[r]);
    // With n = 35 the blocks cover terms 0 to 31, and the last three go to lanes 0 to 2, as in the
    // scalar form.
    for (size_t j = 0; i + j < n; ++j) lane[j] = lane[j] + v[i + j] * w[i + j];
    return FoldLanes(lane);
}

}  // namespace

double LaneWeightedSum(const double* values, const double* weights, size_t n) {
    if (HaveAvx2()) return LaneSumAvx2(values, weights, n);
    double lane[kLanes] = {0};
    size_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (size_t j = 0; j < kLanes; ++j) lane[j] = lane[j] + values[i + j] * weights[i + j];
    for (size_t j = 0; i + j < n; ++j) lane[j] = lane[j] + values[i + j] * weights[i + j];
    return FoldLanes(lane);
}
