#include "src/patchedexceedance.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "common/cpufeatures.h"
#include "src/closedtail.h"
#include "src/fastexp.h"
#include "src/fastlog.h"
#include "src/poissontail.h"

namespace {

// With c = 1, ln P(X > cmin) = ln(1 - (1 + m + two * m^2/2) / e^m) for cmin 1 (two 0) and 2
// (two 1); with c = 0, ln P(X > cmin) - ln P(X > 0) = ln(1 - (m + two * m^2/2) / (e^m - 1)): one
// exponential and one logarithm instead of the two tails. From the end of the closed forms on,
// 1 - (m + m^2/2) / (e^m - 1) is at least 0.066, so little cancels; where it comes near 1 (large
// means) the tails themselves round 1 - P(X <= cmin) alike. The same steps one at a time and
// four at a time (the same bits; c + m and e^m - (1 - c) add or take away 0 exactly).
inline double MiddleValue(double m, double two, double c) {
    const double poly = (c + m) + two * (0.5 * m * m);
    return FastLog(1.0 - poly / (FastExp(m) - (1.0 - c)));
}

__attribute__((target("avx2"))) void MiddleValuesAvx2(const double* means, const double* twos, double c, double* out,
                                                      size_t n) {
    const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5), lead = _mm256_set1_pd(c),
                  sub = _mm256_set1_pd(1.0 - c);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d m = _mm256_loadu_pd(means + i);
        const __m256d poly = _mm256_add_pd(_mm256_add_pd(lead, m),
                                           _mm256_mul_pd(_mm256_loadu_pd(twos + i), _mm256_mul_pd(_mm256_mul_pd(half, m), m)));
        const __m256d ratio = _mm256_div_pd(poly, _mm256_sub_pd(FastExp4(m), sub));
        _mm256_storeu_pd(out + i, FastLog4(_mm256_sub_pd(one, ratio)));
    }
    for (; i < n; ++i) out[i] = MiddleValue(means[i], twos[i], c);
}

void MiddleValues(const double* means, const double* twos, double c, double* out, size_t n) {
    if (HaveAvx2()) return MiddleValuesAvx2(means, twos, c, out, n);
    for (size_t i = 0; i < n; ++i) out[i] = MiddleValue(means[i], twos[i], c);
}

inline bool Middle(int cmin, double m) {
    return (cmin == 1 || cmin == 2) && m >= kClosedTailMean && m <= fastexp::kVectorBound;
}

// ln((1 - m / (e^m - 1)) / (m / 2)) = sum of kOverZero[j] m^(j+1): its Taylor series, which
// converges up to 2 pi; past the 17th power the terms stay below 1e-18 at m = 0.69.
constexpr double kOverZero[17] = {
    -0.16666666666666666,    -0.013888888888888888,  0.0012345679012345679,  0.0002700617283950617,
    -1.4697236919459142e-05, -5.593115161016395e-06, 1.633026324384349e-07,  1.1439689616129945e-07,
    -1.4066753130920178e-09, -2.3228307040117087e-09, 4.204366562021101e-12, 4.7563767438211904e-11,
    1.6769911869139387e-13,  -9.954192162330037e-13, -4.988437025905286e-15, 2.1435997226128754e-14,
    8.971973659633897e-17};
constexpr double kLn2 = 0.69314718055994530942;

typedef double v4d __attribute__((vector_size(32)));

// (ln m - ln 2) + the series, in pairs so that the chain of dependent steps stays short; the
// same operations for a double and for four (no contraction: the same bits). Through
// references: a vector passed by value would take another calling convention with AVX.
template <class T>
inline __attribute__((always_inline)) void OneOverZeroOf(const T& m, const T& logm, T& out) {
    const T m2 = m * m, m4 = m2 * m2, m8 = m4 * m4;
    T q[8];
    for (int j = 0; j < 8; ++j) q[j] = kOverZero[2 * j] + kOverZero[2 * j + 1] * m;
    const T r0 = q[0] + q[1] * m2, r1 = q[2] + q[3] * m2, r2 = q[4] + q[5] * m2, r3 = q[6] + q[7] * m2;
    const T series = m * (((r0 + r1 * m4) + (r2 + r3 * m4) * m8) + kOverZero[16] * (m8 * m8));
    out = (logm - kLn2) + series;
}

__attribute__((target("avx2"))) void OneOverZero4(const double* means, const double* logs, double* out) {
    v4d m, l;
    std::memcpy(&m, means, sizeof m);
    std::memcpy(&l, logs, sizeof l);
    v4d v;
    OneOverZeroOf(m, l, v);
    std::memcpy(out, &v, sizeof v);
}

inline bool Direct(int cmin, double m) { return (cmin == 1) & (m >= fastlog::kMinNormal) & (m < kClosedTailMean); }

}  // namespace

double LogOneOverZero(double mean, double logMean) {
    double v;
    OneOverZeroOf(mean, logMean, v);
    return v;
}

void PatchedDifferences(const int* cmins, const double* means, const double* logs, size_t n, ExceedanceWork& w,
                        double* out) {
    // Every word the direct way, four at a time; then the others the general way over it.
    size_t i = 0;
    if (HaveAvx2())
        for (; i + 4 <= n; i += 4) OneOverZero4(means + i, logs + i, out + i);
    for (; i < n; ++i) out[i] = LogOneOverZero(means[i], logs[i]);
    // The others' places, without a branch on each word (the two kinds mix in no order).
    GrowTo(w.restAt, n + 1);
    size_t r = 0;
    for (size_t j = 0; j < n; ++j) {
        w.restAt[r] = j;
        r += !Direct(cmins[j], means[j]);
    }
    if (r == 0) return;
    // Of these, cmin 1 and 2 in the middle range directly, four at a time; the others (their
    // places kept at the front of restAt) the general way.
    GrowTo(w.restMeans, r);
    GrowTo(w.restLogs, r);
    GrowTo(w.restNone, r);
    GrowTo(w.restExceed, r);
    GrowTo(w.restCmins, r);
    GrowTo(w.middleAt, r);
    GrowTo(w.middleMeans, r);
    GrowTo(w.middleTwos, r);
    GrowTo(w.middleValues, r);
    size_t general = 0, middle = 0;
    for (size_t j = 0; j < r; ++j) {
        const size_t at = w.restAt[j];
        if (Middle(cmins[at], means[at])) {
            w.middleAt[middle] = at;
            w.middleTwos[middle] = cmins[at] == 2 ? 1.0 : 0.0;
            w.middleMeans[middle++] = means[at];
        } else {
            w.restAt[general] = at;
            w.restMeans[general] = means[at];
            w.restLogs[general] = logs[at];
            w.restCmins[general++] = cmins[at];
        }
    }
    if (middle) {
        MiddleValues(w.middleMeans.data(), w.middleTwos.data(), 0.0, w.middleValues.data(), middle);
        for (size_t j = 0; j < middle; ++j) out[w.middleAt[j]] = w.middleValues[j];
    }
    if (general == 0) return;
    PoissonLogAboveZeroGivenLogsMany(w.restMeans.data(), w.restLogs.data(), w.restNone.data(), general);
    PatchedExceedance(w.restCmins.data(), w.restMeans.data(), w.restLogs.data(), w.restNone.data(), general, w,
                      w.restExceed.data());
    for (size_t j = 0; j < general; ++j) out[w.restAt[j]] = w.restExceed[j] - w.restNone[j];
}

void PatchedExceedance(const int* cmins, const double* means, const double* logs, const double* none, size_t n,
                       ExceedanceWork& w, double* out) {
    // Two batches: cmin 1 in the closed forms' range (means, logs gathered), and cmin 1 or 2
    // in the middle range (means after n, and whether cmin is 2 in w.twos).
    GrowTo(w.means, 2 * n);
    GrowTo(w.logs, n);
    GrowTo(w.twos, n);
    GrowTo(w.values, n);
    GrowTo(w.at, 2 * n);
    size_t ones = 0, middle = 0;
    double* middleMeans = w.means.data() + n;
    double* twos = w.twos.data();
    for (size_t i = 0; i < n; ++i) {
        const int c = cmins[i];
        const double m = means[i];
        if (c == 0) {
            out[i] = none[i];
        } else if (c == 1 && !std::isnan(logs[i])) {
            w.at[ones] = i;
            w.logs[ones] = logs[i];
            w.means[ones++] = m;
        } else if ((c == 1 || c == 2) && m >= kClosedTailMean && m <= fastexp::kVectorBound) {
            w.at[n + middle] = i;
            twos[middle] = c == 2 ? 1.0 : 0.0;
            middleMeans[middle++] = m;
        } else {
            out[i] = PoissonLogExceedanceGivenLog(c, m, logs[i]);
        }
    }
    if (ones) {
        PoissonLogAboveOneGivenLogs(w.means.data(), w.logs.data(), w.values.data(), ones);
        for (size_t j = 0; j < ones; ++j) out[w.at[j]] = w.values[j];
    }
    if (middle) {
        MiddleValues(middleMeans, twos, 1.0, w.values.data(), middle);
        for (size_t j = 0; j < middle; ++j) out[w.at[n + j]] = w.values[j];
    }
}
