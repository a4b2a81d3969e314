#include "src/patchedexceedance.h"

#include <immintrin.h>

#include <cmath>

#include "common/cpufeatures.h"
#include "src/closedtail.h"
#include "src/fastexp.h"
#include "src/fastlog.h"
#include "src/poissontail.h"

namespace {

// ln(1 - (1 + m + two * m^2/2) / e^m), two 0 or 1: the same steps one at a time and four at a
// time (the same bits).
inline double MiddleTail(double m, double two) {
    const double below = ((1.0 + m) + two * (0.5 * m * m)) / FastExp(m);
    return FastLog(1.0 - below);
}

__attribute__((target("avx2"))) void MiddleTailsAvx2(const double* means, const double* twos, double* out,
                                                     size_t n) {
    const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d m = _mm256_loadu_pd(means + i);
        const __m256d poly = _mm256_add_pd(_mm256_add_pd(one, m),
                                           _mm256_mul_pd(_mm256_loadu_pd(twos + i), _mm256_mul_pd(_mm256_mul_pd(half, m), m)));
        _mm256_storeu_pd(out + i, FastLog4(_mm256_sub_pd(one, _mm256_div_pd(poly, FastExp4(m)))));
    }
    for (; i < n; ++i) out[i] = MiddleTail(means[i], twos[i]);
}

}  // namespace

void PatchedExceedance(const int* cmins, const double* means, const double* logs, const double* none, size_t n,
                       ExceedanceWork& w, double* out) {
    // Two batches: cmin 1 in the closed forms' range (means, logs gathered), and cmin 1 or 2
    // in the middle range (means after n, and whether cmin is 2 in w.twos).
    w.means.resize(2 * n);
    w.logs.resize(n);
    w.twos.resize(n);
    w.values.resize(n);
    w.at.resize(2 * n);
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
        double* values = w.values.data();
        if (HaveAvx2())
            MiddleTailsAvx2(middleMeans, twos, values, middle);
        else
            for (size_t j = 0; j < middle; ++j) values[j] = MiddleTail(middleMeans[j], twos[j]);
        for (size_t j = 0; j < middle; ++j) out[w.at[n + j]] = values[j];
    }
}
