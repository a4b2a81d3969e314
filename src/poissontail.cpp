#include "src/poissontail.h"

#include <immintrin.h>

#include <cmath>

#include "src/cpufeatures.h"
#include "src/fastlog.h"
#include "src/stats.h"

namespace {

// ln((1 - e^-m) / m) for 0 < m < ln 2: -m/2 + sum over n of B(2n) m^2n / (2n (2n)!), the
// Bernoulli numbers' series; nine terms leave less than 1e-18 at m = ln 2.
constexpr double kNone[9] = {4.770034475709914e-16,  -2.1185501852016142e-14, 9.55895466477477e-13,
                             -4.403491782239578e-11, 2.08767569878681e-09,    -1.033399470899471e-07,
                             5.5114638447971785e-06, -0.00034722222222222224, 0.041666666666666664};

// ln S for S = 2 (e^m - 1 - m) / m^2 = 1 + sum over i of 2 m^i / (i+2)!, as a series in m
// (from ln S' = S'/S); sixteen terms leave less than 1e-18 at m = ln 2. The polynomial is
// evaluated in pairs, so the chain of dependent steps stays short.
constexpr double kOne[16] = {
    0.3333333333333333,     0.027777777777777776,   0.0012345679012345679,
    -7.716049382716049e-05, -1.4697236919459142e-05, -8.165131621921745e-08,
    1.633026324384349e-07,  1.1056949071352364e-08, -1.4066753130920178e-09,
    -2.3515500522489875e-10, 4.204366562021101e-12, 3.5288496158161304e-12,
    1.6769911869139387e-13, -3.9523749755526596e-14, -4.988437025905286e-15,
    2.50495374112611e-16};
// ln S2 for S2 = 6 (e^m - 1 - m - m^2/2) / m^3 = 1 + sum over i of 6 m^i / (i+3)!, the same
// way; sixteen terms leave less than 1e-18 at m = ln 2.
constexpr double kTwo[16] = {
    0.25,                   0.01875,                0.0010416666666666667,
    5.580357142857143e-06,  -5.580357142857143e-06, -4.7019675925925927e-07,
    7.750496031746031e-09,  4.688672639984024e-09,  3.1077475971449185e-10,
    -1.8510503478416424e-11, -4.5234616419047226e-12, -1.94907165628329e-13,
    2.881600759501106e-14,  4.39811433420201e-15,   7.745390196313681e-17,
    -3.883406056416897e-17};
constexpr double kLn2 = 0.69314718055994530942, kLn6 = 1.79175946922805500081;

// m (c[0] + c[1] m + ... + c[15] m^15), the polynomial evaluated in pairs.
double SeriesTimesM(const double* c, double m) {
    const double m2 = m * m, m4 = m2 * m2, m8 = m4 * m4;
    double q[8];
    for (int j = 0; j < 8; ++j) q[j] = c[2 * j] + c[2 * j + 1] * m;
    const double r0 = q[0] + q[1] * m2, r1 = q[2] + q[3] * m2;
    const double r2 = q[4] + q[5] * m2, r3 = q[6] + q[7] * m2;
    return m * ((r0 + r1 * m4) + (r2 + r3 * m4) * m8);
}

}  // namespace

double LogAboveZeroGivenLog(double m, double logm) {
    // ln m plus the log of the ratio; the polynomial in s = m^2 evaluated in pairs.
    const double s = m * m, s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
    const double e0 = kNone[8] + kNone[7] * s, e1 = kNone[6] + kNone[5] * s;
    const double e2 = kNone[4] + kNone[3] * s, e3 = kNone[2] + kNone[1] * s;
    const double t = ((e0 + e1 * s2) + (e2 + e3 * s2) * s4) + kNone[0] * s8;
    return logm + (t * s - 0.5 * m);
}

double LogAboveOneGivenLog(double m, double logm) {
    // ln(m^2 / 2) - m + ln S.
    return 2.0 * logm - m - kLn2 + SeriesTimesM(kOne, m);
}

double LogAboveTwoGivenLog(double m, double logm) {
    // ln(m^3 / 6) - m + ln S2.
    return 3.0 * logm - m - kLn6 + SeriesTimesM(kTwo, m);
}

double LogAboveZero(double m) { return LogAboveZeroGivenLog(m, FastLog(m)); }
double LogAboveOne(double m) { return LogAboveOneGivenLog(m, FastLog(m)); }
double LogAboveTwo(double m) { return LogAboveTwoGivenLog(m, FastLog(m)); }

double PoissonLogExceedanceGivenLog(int cmin, double mean, double logMean) {
    if (std::isnan(logMean)) return PoissonLogExceedance(cmin, mean);
    switch (cmin) {
        case 0: return LogAboveZeroGivenLog(mean, logMean);
        case 1: return LogAboveOneGivenLog(mean, logMean);
        case 2: return LogAboveTwoGivenLog(mean, logMean);
        default: return PoissonLogExceedance(cmin, mean);
    }
}

namespace {

// The same steps, four means at a time.

// a + b x, in four lanes.
__attribute__((target("avx2"))) inline __m256d AddMul4(double a, double b, __m256d x) {
    return _mm256_add_pd(_mm256_set1_pd(a), _mm256_mul_pd(_mm256_set1_pd(b), x));
}

__attribute__((target("avx2"))) inline __m256d LogAboveZero4(__m256d m, __m256d logm) {
    const __m256d s = _mm256_mul_pd(m, m), s2 = _mm256_mul_pd(s, s);
    const __m256d s4 = _mm256_mul_pd(s2, s2), s8 = _mm256_mul_pd(s4, s4);
    const __m256d e0 = AddMul4(kNone[8], kNone[7], s);
    const __m256d e1 = AddMul4(kNone[6], kNone[5], s);
    const __m256d e2 = AddMul4(kNone[4], kNone[3], s);
    const __m256d e3 = AddMul4(kNone[2], kNone[1], s);
    const __m256d t = _mm256_add_pd(
        _mm256_add_pd(_mm256_add_pd(e0, _mm256_mul_pd(e1, s2)),
                      _mm256_mul_pd(_mm256_add_pd(e2, _mm256_mul_pd(e3, s2)), s4)),
        _mm256_mul_pd(_mm256_set1_pd(kNone[0]), s8));
    return _mm256_add_pd(logm,
                         _mm256_sub_pd(_mm256_mul_pd(t, s), _mm256_mul_pd(_mm256_set1_pd(0.5), m)));
}

__attribute__((target("avx2"))) inline __m256d LogAboveOne4(__m256d m, __m256d logm) {
    const __m256d m2 = _mm256_mul_pd(m, m), m4 = _mm256_mul_pd(m2, m2), m8 = _mm256_mul_pd(m4, m4);
    __m256d q[8];
    for (int j = 0; j < 8; ++j) q[j] = AddMul4(kOne[2 * j], kOne[2 * j + 1], m);
    const __m256d r0 = _mm256_add_pd(q[0], _mm256_mul_pd(q[1], m2));
    const __m256d r1 = _mm256_add_pd(q[2], _mm256_mul_pd(q[3], m2));
    const __m256d r2 = _mm256_add_pd(q[4], _mm256_mul_pd(q[5], m2));
    const __m256d r3 = _mm256_add_pd(q[6], _mm256_mul_pd(q[7], m2));
    const __m256d lnS = _mm256_mul_pd(
        m, _mm256_add_pd(_mm256_add_pd(r0, _mm256_mul_pd(r1, m4)),
                         _mm256_mul_pd(_mm256_add_pd(r2, _mm256_mul_pd(r3, m4)), m8)));
    const __m256d a = _mm256_sub_pd(
        _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), logm), m), _mm256_set1_pd(kLn2));
    return _mm256_add_pd(a, lnS);
}

// Which of four means lie where the closed forms hold and the vector logarithm applies: a bit
// per lane.
__attribute__((target("avx2"))) inline int InClosedRange4(__m256d m) {
    const __m256d ok = _mm256_and_pd(_mm256_cmp_pd(m, _mm256_set1_pd(fastlog::kMinNormal), _CMP_GE_OQ),
                                     _mm256_cmp_pd(m, _mm256_set1_pd(kClosedTailMean), _CMP_LT_OQ));
    return _mm256_movemask_pd(ok);
}

// One mean the vector forms leave: its value, and the logarithm the closed forms took (NaN
// where they do not hold).
inline void AboveZeroOneByOne(double m, double* out, double* logm) {
    *out = PoissonLogExceedance(0, m);
    *logm = m > 0.0 && m < kClosedTailMean ? FastLog(m) : NAN;
}

// Four means at a time through the vector forms, two blocks to a step so that their chains of
// dependent steps overlap; lanes outside the closed forms' normal range (a mean of 0, say)
// are then redone one by one, and so are the last few means.
__attribute__((target("avx2"))) void AboveZeroManyAvx2(const double* means, double* out,
                                                       double* logs, size_t n) {
    auto one = [&](size_t j) { AboveZeroOneByOne(means[j], out + j, logs + j); };
    // A mean of exactly 0 (a word the background never allows) gives ln 0 = -inf.
    auto four = [&](size_t i, __m256d m) __attribute__((target("avx2"))) {
        const __m256d lm = FastLog4(m);
        const __m256d zero = _mm256_cmp_pd(m, _mm256_setzero_pd(), _CMP_EQ_OQ);
        _mm256_storeu_pd(out + i, _mm256_blendv_pd(LogAboveZero4(m, lm), _mm256_set1_pd(-HUGE_VAL), zero));
        _mm256_storeu_pd(logs + i, _mm256_blendv_pd(lm, _mm256_set1_pd(NAN), zero));
        return InClosedRange4(m) | _mm256_movemask_pd(zero);
    };
    auto redo = [&](size_t i, int ok) {
        for (size_t j = 0; j < 4; ++j)
            if (!(ok >> j & 1)) one(i + j);
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const int ok0 = four(i, _mm256_loadu_pd(means + i));
        const int ok1 = four(i + 4, _mm256_loadu_pd(means + i + 4));
        if ((ok0 & ok1) != 0xf) {
            redo(i, ok0);
            redo(i + 4, ok1);
        }
    }
    for (; i + 4 <= n; i += 4) redo(i, four(i, _mm256_loadu_pd(means + i)));
    for (; i < n; ++i) one(i);
}

// ln P(X > 1) from the logarithms kept by AboveZeroManyAvx2; a NaN lane goes the scalar way.
__attribute__((target("avx2"))) void AboveOneGivenLogsAvx2(const double* means, const double* logs,
                                                           double* out, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d lm = _mm256_loadu_pd(logs + i);
        _mm256_storeu_pd(out + i, LogAboveOne4(_mm256_loadu_pd(means + i), lm));
        const int ok = _mm256_movemask_pd(_mm256_cmp_pd(lm, lm, _CMP_ORD_Q));
        for (size_t j = 0; j < 4; ++j)
            if (!(ok >> j & 1)) out[i + j] = PoissonLogExceedance(1, means[i + j]);
    }
    for (; i < n; ++i) out[i] = PoissonLogExceedanceGivenLog(1, means[i], logs[i]);
}

__attribute__((target("avx2"))) void NoneManyAvx2(const double* means, double* out, size_t n) {
    const __m256d bound = _mm256_set1_pd(fastexp::kVectorBound), one = _mm256_set1_pd(1.0);
    const __m256d signBit = _mm256_set1_pd(-0.0);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d m = _mm256_loadu_pd(means + i);
        const int ok = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_andnot_pd(signBit, m), bound, _CMP_LE_OQ));
        _mm256_storeu_pd(out + i, _mm256_div_pd(one, FastExp4(m)));
        for (size_t j = 0; j < 4; ++j)
            if (!(ok >> j & 1)) out[i + j] = PoissonNone(means[i + j]);
    }
    for (; i < n; ++i) out[i] = PoissonNone(means[i]);
}

}  // namespace

void PoissonLogAboveZeroMany(const double* means, double* out, double* logs, size_t n) {
    if (HaveAvx2()) {
        AboveZeroManyAvx2(means, out, logs, n);
        return;
    }
    for (size_t i = 0; i < n; ++i) AboveZeroOneByOne(means[i], out + i, logs + i);
}

void PoissonLogAboveOneGivenLogs(const double* means, const double* logs, double* out, size_t n) {
    if (HaveAvx2()) {
        AboveOneGivenLogsAvx2(means, logs, out, n);
        return;
    }
    for (size_t i = 0; i < n; ++i) out[i] = PoissonLogExceedanceGivenLog(1, means[i], logs[i]);
}

void PoissonNoneMany(const double* means, double* out, size_t n) {
    if (HaveAvx2()) {
        NoneManyAvx2(means, out, n);
        return;
    }
    for (size_t i = 0; i < n; ++i) out[i] = PoissonNone(means[i]);
}
