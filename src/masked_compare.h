// The masked window score, word by word, for one build of the masked scorer: without
// ARITHMETIC_MEAN one minus the weighted geometric mean of the exceedance probabilities, with
// it the weighted arithmetic mean of the lower-tail probabilities. The scanning core computes
// the same values faster (windowscore.h); each build's functions live in a namespace of their own.
#ifndef MASKED_COMPARE_H
#define MASKED_COMPARE_H

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "src/stats.h"

#ifdef ARITHMETIC_MEAN
namespace masked_arithmetic {
#else
namespace masked_geometric {
#endif

template <class Prob>
inline double MaskedCombine(const int* counts1, const int* counts2, int len2, int k,
                            const int* counts3, Prob prob) {
    const int nvals = (int)std::pow(4.0, k);
    long long nwords = 0;  // 64 bits: large weights cannot overflow the total
    double sum = 0.0;
    for (int l = 0; l < nvals; ++l) {
        const int w = counts3[l];
        nwords += w;
        const double mean2 = prob(l) * (double)((int64_t)len2 - k + 1);
        const int cmin = counts1[l] < counts2[l] ? counts1[l] : counts2[l];
        double s = PoissonBelow(cmin, mean2);
        if (s < 0) {
            fprintf(stderr, "Warning: (1-poissonmin)/nvals for cmin=%d mean2=%g is ", cmin, mean2);
            fprintf(stderr, "%g\n", s);
#ifdef ARITHMETIC_MEAN
            s = 0;
#endif
        }
#ifdef ARITHMETIC_MEAN
        sum += (double)w * s;
#else
        // ln P(X > cmin), summed directly where 1 - P(X <= cmin) would cancel.
        sum += PoissonLogExceedance(cmin, mean2) * (double)w;
#endif
    }
#ifdef ARITHMETIC_MEAN
    return sum / (double)nwords;
#else
    const double a = sum / (double)nwords;
    return 1 - std::exp(a);
#endif
}

inline double CompareIID(int* counts1, int len1, double* bkg1, int* counts2, int len2, double* bkg2,
                         int k, int* counts3) {
    (void)len1;
    (void)bkg1;
    return MaskedCombine(counts1, counts2, len2, k, counts3,
                         [&](long l) { return ComputeWordProbIID(l, bkg2, k); });
}

inline double Compare(int* counts1, int len1, Genome* bkg1, int* counts2, int len2, Genome* bkg2,
                      int k, int mo, int* counts3) {
    (void)len1;
    (void)bkg1;
    return MaskedCombine(counts1, counts2, len2, k, counts3,
                         [&](long l) { return ComputeWordProb(l, bkg2, k, mo); });
}

}  // namespace

#endif
