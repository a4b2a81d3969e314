// The natural logarithm in plain double arithmetic, one step at a time, so that the scalar
// form and the four-lane AVX2 form give the same bits (within 1 ulp of the exact value): the
// argument is split into 2^k y with y in [sqrt(2)/2, sqrt(2)), and ln y = 2 atanh(s),
// s = (y-1)/(y+1), comes from a polynomial in s^2.
#ifndef FASTLOG_H
#define FASTLOG_H

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace fastlog {
constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10;
constexpr double kLg1 = 6.666666666666735130e-01, kLg2 = 3.999999999940941908e-01,
                 kLg3 = 2.857142874366239149e-01, kLg4 = 2.222219843214978396e-01,
                 kLg5 = 1.818357216161805012e-01, kLg6 = 1.531383769920937332e-01,
                 kLg7 = 1.479819860511658591e-01;
constexpr double kMinNormal = 2.2250738585072014e-308;
}  // namespace fastlog

// For x > 0 and finite.
inline double FastLog(double x) {
    using namespace fastlog;
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    int64_t k = 0;
    if (x < kMinNormal) {  // subnormal: scaled into the normal range first
        x *= 18014398509481984.0;  // 2^54
        memcpy(&bits, &x, sizeof bits);
        k = -54;
    }
    uint64_t hx = bits >> 32;
    k += (int64_t)(hx >> 20) - 1023;
    hx &= 0xfffff;
    const uint64_t i = (hx + 0x95f64) & 0x100000;  // set when the mantissa is above sqrt(2)
    bits = ((hx | (i ^ 0x3ff00000)) << 32) | (bits & 0xffffffffu);
    k += (int64_t)(i >> 20);
    double y;
    memcpy(&y, &bits, sizeof y);
    const double f = y - 1.0;
    const double s = f / (2.0 + f);
    const double dk = (double)k;
    const double z = s * s, w = z * z;
    const double t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
    const double t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
    const double r = t2 + t1;
    const double hfsq = 0.5 * f * f;
    return dk * kLn2Hi - ((hfsq - (s * (hfsq + r) + dk * kLn2Lo)) - f);
}

// Four lanes of FastLog, for normal x > 0 only.
__attribute__((target("avx2"))) inline __m256d FastLog4(__m256d x) {
    using namespace fastlog;
    const __m256i bits = _mm256_castpd_si256(x);
    __m256i hx = _mm256_srli_epi64(bits, 32);
    __m256i k = _mm256_sub_epi64(_mm256_srli_epi64(hx, 20), _mm256_set1_epi64x(1023));
    hx = _mm256_and_si256(hx, _mm256_set1_epi64x(0xfffff));
    const __m256i i = _mm256_and_si256(_mm256_add_epi64(hx, _mm256_set1_epi64x(0x95f64)),
                                       _mm256_set1_epi64x(0x100000));
    const __m256i hi = _mm256_or_si256(hx, _mm256_xor_si256(i, _mm256_set1_epi64x(0x3ff00000)));
    const __m256i ybits = _mm256_or_si256(_mm256_slli_epi64(hi, 32),
                                          _mm256_and_si256(bits, _mm256_set1_epi64x(0xffffffff)));
    k = _mm256_add_epi64(k, _mm256_srli_epi64(i, 20));
    const __m256d y = _mm256_castsi256_pd(ybits);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d f = _mm256_sub_pd(y, one);
    const __m256d s = _mm256_div_pd(f, _mm256_add_pd(_mm256_set1_pd(2.0), f));
    // k exactly as a double: k + 1.5 * 2^52 holds k in its low mantissa bits.
    const __m256d magic = _mm256_set1_pd(6755399441055744.0);
    const __m256d dk = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_add_epi64(k, _mm256_castpd_si256(magic))), magic);
    const __m256d z = _mm256_mul_pd(s, s), w = _mm256_mul_pd(z, z);
    // t1 = w (Lg2 + w (Lg4 + w Lg6)), t2 = z (Lg1 + w (Lg3 + w (Lg5 + w Lg7))), inside out.
    __m256d t1 = _mm256_add_pd(_mm256_set1_pd(kLg4), _mm256_mul_pd(w, _mm256_set1_pd(kLg6)));
    t1 = _mm256_mul_pd(w, _mm256_add_pd(_mm256_set1_pd(kLg2), _mm256_mul_pd(w, t1)));
    __m256d t2 = _mm256_add_pd(_mm256_set1_pd(kLg5), _mm256_mul_pd(w, _mm256_set1_pd(kLg7)));
    t2 = _mm256_add_pd(_mm256_set1_pd(kLg3), _mm256_mul_pd(w, t2));
    t2 = _mm256_mul_pd(z, _mm256_add_pd(_mm256_set1_pd(kLg1), _mm256_mul_pd(w, t2)));
    const __m256d r = _mm256_add_pd(t2, t1);
    const __m256d hfsq = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), f), f);
    const __m256d inner = _mm256_add_pd(_mm256_mul_pd(s, _mm256_add_pd(hfsq, r)),
                                        _mm256_mul_pd(dk, _mm256_set1_pd(kLn2Lo)));
    return _mm256_sub_pd(_mm256_mul_pd(dk, _mm256_set1_pd(kLn2Hi)),
                         _mm256_sub_pd(_mm256_sub_pd(hfsq, inner), f));
}

#endif
