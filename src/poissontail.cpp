#include "src/poissontail.h"

#include <immintrin.h>

#include <cmath>

#include "common/cpufeatures.h"
#include "src/closedtail.h"
#include "src/fastexp.h"
#include "src/fastlog.h"
#include "src/stats.h"

using closedtail::LogAboveOne4;
using closedtail::LogAboveZero4;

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

// One mean outside the closed forms' normal range, with a logarithm given.
inline void AboveZeroGivenLogOneByOne(double m, double* logm, double* out) {
    if (m >= fastlog::kMinNormal && m < kClosedTailMean) {
        *out = LogAboveZeroGivenLog(m, *logm);
        return;
    }
    // The four-lane form's steps one at a time (the same bits).
    *out = m >= kClosedTailMean && m <= fastexp::kVectorBound ? FastLog(1.0 - 1.0 / FastExp(m))
                                                               : PoissonLogExceedance(0, m);
    *logm = NAN;
}

__attribute__((target("avx2"))) void AboveZeroGivenLogsAvx2(const double* means, double* logs,
                                                            double* out, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d m = _mm256_loadu_pd(means + i);
        // A mean of exactly 0 (a word the background never allows) gives ln 0 = -inf.
        const __m256d zero = _mm256_cmp_pd(m, _mm256_setzero_pd(), _CMP_EQ_OQ);
        _mm256_storeu_pd(out + i, _mm256_blendv_pd(LogAboveZero4(m, _mm256_loadu_pd(logs + i)),
                                                   _mm256_set1_pd(-HUGE_VAL), zero));
        _mm256_storeu_pd(logs + i, _mm256_blendv_pd(_mm256_loadu_pd(logs + i), _mm256_set1_pd(NAN), zero));
        int ok = InClosedRange4(m) | _mm256_movemask_pd(zero);
        if (ok != 0xf) {
            // Means from the closed forms' end to the vector exponential's bound: ln(1 - e^-m),
            // where 1 - e^-m is at least 0.498 and nothing cancels. Their logs become NaN.
            const __m256d mid = _mm256_and_pd(_mm256_cmp_pd(m, _mm256_set1_pd(kClosedTailMean), _CMP_GE_OQ),
                                              _mm256_cmp_pd(m, _mm256_set1_pd(fastexp::kVectorBound), _CMP_LE_OQ));
            const int midBits = _mm256_movemask_pd(mid);
            if (midBits) {
                const __m256d one = _mm256_set1_pd(1.0);
                const __m256d below = _mm256_div_pd(one, FastExp4(_mm256_blendv_pd(one, m, mid)));
                const __m256d v = FastLog4(_mm256_sub_pd(one, below));
                _mm256_storeu_pd(out + i, _mm256_blendv_pd(_mm256_loadu_pd(out + i), v, mid));
                _mm256_storeu_pd(logs + i, _mm256_blendv_pd(_mm256_loadu_pd(logs + i), _mm256_set1_pd(NAN), mid));
                ok |= midBits;
            }
            for (size_t j = 0; j < 4; ++j)
                if (!(ok >> j & 1)) AboveZeroGivenLogOneByOne(means[i + j], logs + i + j, out + i + j);
        }
    }
    for (; i < n; ++i) AboveZeroGivenLogOneByOne(means[i], logs + i, out + i);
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

// Both at once, four means at a time: ln P(X > 0) and its logarithms as AboveZeroManyAvx2
// makes them, then ln P(X > 1) from those logarithms as AboveOneGivenLogsAvx2 does; each mean
// takes the steps it takes there, so the bits are theirs.
__attribute__((target("avx2"))) void AboveZeroOneManyAvx2(const double* means, double* zero, double* one,
                                                         double* logs, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d m = _mm256_loadu_pd(means + i);
        const __m256d lm = FastLog4(m);
        const __m256d none = _mm256_cmp_pd(m, _mm256_setzero_pd(), _CMP_EQ_OQ);
        _mm256_storeu_pd(zero + i, _mm256_blendv_pd(LogAboveZero4(m, lm), _mm256_set1_pd(-HUGE_VAL), none));
        __m256d logv = _mm256_blendv_pd(lm, _mm256_set1_pd(NAN), none);
        _mm256_storeu_pd(logs + i, logv);
        const int inRange = InClosedRange4(m) | _mm256_movemask_pd(none);
        if (inRange != 0xf) {
            for (size_t j = 0; j < 4; ++j)
                if (!(inRange >> j & 1)) AboveZeroOneByOne(means[i + j], zero + i + j, logs + i + j);
            logv = _mm256_loadu_pd(logs + i);
        }
        _mm256_storeu_pd(one + i, LogAboveOne4(m, logv));
        const int ok = _mm256_movemask_pd(_mm256_cmp_pd(logv, logv, _CMP_ORD_Q));
        if (ok != 0xf)
            for (size_t j = 0; j < 4; ++j)
                if (!(ok >> j & 1)) one[i + j] = PoissonLogExceedance(1, means[i + j]);
    }
    for (; i < n; ++i) {
        AboveZeroOneByOne(means[i], zero + i, logs + i);
        one[i] = PoissonLogExceedanceGivenLog(1, means[i], logs[i]);
    }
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

void PoissonLogAboveZeroOneMany(const double* means, double* zero, double* one, double* logs, size_t n) {
    if (HaveAvx2()) {
        AboveZeroOneManyAvx2(means, zero, one, logs, n);
        return;
    }
    PoissonLogAboveZeroMany(means, zero, logs, n);
    PoissonLogAboveOneGivenLogs(means, logs, one, n);
}

void PoissonLogAboveZeroGivenLogsMany(const double* means, double* logs, double* out, size_t n) {
    if (HaveAvx2()) {
        AboveZeroGivenLogsAvx2(means, logs, out, n);
        return;
    }
    for (size_t i = 0; i < n; ++i) AboveZeroGivenLogOneByOne(means[i], logs + i, out + i);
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
