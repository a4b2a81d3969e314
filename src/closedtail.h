// The closed forms of ln P(X > c) for c = 0, 1, 2 and small means, where the upper tail is the
// smaller half and 1 - P(X <= c) would cancel: one at a time, and four at a time where the
// machine has AVX2, with the same bits. They rest on the logarithm alone.
#ifndef CLOSEDTAIL_H
#define CLOSEDTAIL_H

#include <immintrin.h>

// The closed forms hold for 0 < mean < kClosedTailMean; there P(X = 0) is at least 0.5016.
constexpr double kClosedTailMean = 0.69;

double LogAboveZero(double mean);
double LogAboveOne(double mean);
double LogAboveTwo(double mean);
// The same from ln(mean) as FastLog gives it.
double LogAboveZeroGivenLog(double mean, double logMean);
double LogAboveOneGivenLog(double mean, double logMean);
double LogAboveTwoGivenLog(double mean, double logMean);

namespace closedtail {

// ln((1 - e^-m) / m) for 0 < m < ln 2: -m/2 + sum over n of B(2n) m^2n / (2n (2n)!), the
// Bernoulli numbers' series; nine terms leave less than 1e-18 at m = ln 2.
inline constexpr double kNone[9] = {4.770034475709914e-16,  -2.1185501852016142e-14, 9.55895466477477e-13,
                             -4.403491782239578e-11, 2.08767569878681e-09,    -1.033399470899471e-07,
                             5.5114638447971785e-06, -0.00034722222222222224, 0.041666666666666664};

// ln S for S = 2 (e^m - 1 - m) / m^2 = 1 + sum over i of 2 m^i / (i+2)!, as a series in m
// (from ln S' = S'/S); sixteen terms leave less than 1e-18 at m = ln 2. The polynomial is
// evaluated in pairs, so the chain of dependent steps stays short.
inline constexpr double kOne[16] = {
    0.3333333333333333,     0.027777777777777776,   0.0012345679012345679,
    -7.716049382716049e-05, -1.4697236919459142e-05, -8.165131621921745e-08,
    1.633026324384349e-07,  1.1056949071352364e-08, -1.4066753130920178e-09,
    -2.3515500522489875e-10, 4.204366562021101e-12, 3.5288496158161304e-12,
    1.6769911869139387e-13, -3.9523749755526596e-14, -4.988437025905286e-15,
    2.50495374112611e-16};
// ln S2 for S2 = 6 (e^m - 1 - m - m^2/2) / m^3 = 1 + sum over i of 6 m^i / (i+3)!, the same
// way; sixteen terms leave less than 1e-18 at m = ln 2.
inline constexpr double kTwo[16] = {
    0.25,                   0.01875,                0.0010416666666666667,
    5.580357142857143e-06,  -5.580357142857143e-06, -4.7019675925925927e-07,
    7.750496031746031e-09,  4.688672639984024e-09,  3.1077475971449185e-10,
    -1.8510503478416424e-11, -4.5234616419047226e-12, -1.94907165628329e-13,
    2.881600759501106e-14,  4.39811433420201e-15,   7.745390196313681e-17,
    -3.883406056416897e-17};
inline constexpr double kLn2 = 0.69314718055994530942, kLn6 = 1.79175946922805500081;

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

}  // namespace closedtail

#endif
