// The exponential in plain double arithmetic, one step at a time, so that the scalar form and
// the four-lane AVX2 form give the same bits (within 1 ulp of the exact value): x = k ln 2 + r
// with |r| <= ln(2)/2, and e^r from a rational approximation.
#ifndef FASTEXP_H
#define FASTEXP_H

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace fastexp {
constexpr double kInvLn2 = 1.44269504088896338700e+00, kLn2Hi = 6.93147180369123816490e-01,
                 kLn2Lo = 1.90821492927058770002e-10;
constexpr double kP1 = 1.66666666666666019037e-01, kP2 = -2.77777777770155933842e-03,
                 kP3 = 6.61375632143793436117e-05, kP4 = -1.65339022054652515390e-06,
                 kP5 = 4.13813679705723846039e-08;
// x + 1.5 * 2^52 - 1.5 * 2^52 rounds x to the nearest integer (|x| < 2^51).
constexpr double kRound = 6755399441055744.0;
// Within this bound 2^k is a normal number and the vector form applies.
constexpr double kVectorBound = 700.0;

inline double Pow2(int64_t k) {
    const uint64_t bits = (uint64_t)(k + 1023) << 52;
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}
}  // namespace fastexp

inline double FastExp(double x) {
    using namespace fastexp;
    if (!(x > -745.1332191019412)) return std::isnan(x) ? x + x : 0.0;  // below: rounds to 0
    if (x > 709.782712893384) return HUGE_VAL;
    const double kd = (x * kInvLn2 + kRound) - kRound;
    const int64_t k = (int64_t)kd;
    const double hi = x - kd * kLn2Hi, lo = kd * kLn2Lo;
    const double r = hi - lo;
    const double t = r * r;
    const double c = r - t * (kP1 + t * (kP2 + t * (kP3 + t * (kP4 + t * kP5))));
    const double y = 1.0 - ((lo - (r * c) / (2.0 - c)) - hi);
    if (k >= -1000 && k <= 1000) return y * Pow2(k);
    // 2^k itself is out of range: scaled in two steps, the second one rounding.
    return k > 0 ? y * Pow2(k - 1000) * Pow2(1000) : y * Pow2(k + 1000) * Pow2(-1000);
}

// Four lanes of FastExp, for |x| <= kVectorBound only.
__attribute__((target("avx2"))) inline __m256d FastExp4(__m256d x) {
    using namespace fastexp;
    const __m256d round = _mm256_set1_pd(kRound);
    const __m256d shifted = _mm256_add_pd(_mm256_mul_pd(x, _mm256_set1_pd(kInvLn2)), round);
    const __m256d kd = _mm256_sub_pd(shifted, round);
    const __m256i k = _mm256_sub_epi64(_mm256_castpd_si256(shifted), _mm256_castpd_si256(round));
    const __m256d hi = _mm256_sub_pd(x, _mm256_mul_pd(kd, _mm256_set1_pd(kLn2Hi)));
    const __m256d lo = _mm256_mul_pd(kd, _mm256_set1_pd(kLn2Lo));
    const __m256d r = _mm256_sub_pd(hi, lo);
    const __m256d t = _mm256_mul_pd(r, r);
    __m256d p = _mm256_add_pd(_mm256_set1_pd(kP4), _mm256_mul_pd(t, _mm256_set1_pd(kP5)));
    p = _mm256_add_pd(_mm256_set1_pd(kP3), _mm256_mul_pd(t, p));
    p = _mm256_add_pd(_mm256_set1_pd(kP2), _mm256_mul_pd(t, p));
    p = _mm256_add_pd(_mm256_set1_pd(kP1), _mm256_mul_pd(t, p));
    const __m256d c = _mm256_sub_pd(r, _mm256_mul_pd(t, p));
    const __m256d q = _mm256_div_pd(_mm256_mul_pd(r, c), _mm256_sub_pd(_mm256_set1_pd(2.0), c));
    const __m256d y = _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_sub_pd(_mm256_sub_pd(lo, q), hi));
    const __m256i pow2 = _mm256_slli_epi64(_mm256_add_epi64(k, _mm256_set1_epi64x(1023)), 52);
    return _mm256_mul_pd(y, _mm256_castsi256_pd(pow2));
}

#endif
