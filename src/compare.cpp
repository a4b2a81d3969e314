/*
 * Scores two word-count profiles by averaging one PoissonBelow value over all 4^k words.
 * CompareIID and Compare differ only in the background that gives a word its probability, which
 * they pass to WholeProfile as lambdas.
 */
#include "src/compare.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "src/stats.h"

template <class Prob1, class Prob2>
static double WholeProfile(const int* counts1, int len1, const int* counts2, int len2, int k,
                           Prob1 prob1, Prob2 prob2) {
    const int nvals = (int)std::pow(4.0, k);
    double sum = 0;
    for (int l = 0; l < nvals; ++l) {
        // A sequence of length 100 has 98 positions for words of length 3; the 64-bit step keeps
        // this arithmetic from overflowing int.
        const double mean1 = (double)((int64_t)len1 - k + 1) * prob1(l);
        const double mean2 = (double)((int64_t)len2 - k + 1) * prob2(l);
        const int cmin = counts1[l] < counts2[l] ? counts1[l] : counts2[l];
        double s = PoissonBelow(cmin, mean2);
        if (s < 0) {
            fprintf(stderr, "Warning: (1-poissonmin)/nvals for cmin=%d mean1=%g mean2=%g is ", cmin,
                    mean1, mean2);
            fprintf(stderr, "%g\n", s);
            // A negative value counts as 0 after the warning, and its word still counts in the
            // divisor nvals.
            s = 0;
        }
        sum += s;
    }
    return sum / nvals;
}

double CompareIID(int* counts1, int len1, double* bkg1, int* counts2, int len2, double* bkg2, int k) {
    auto p1 = [&](long l) { return ComputeWordProbIID(l, bkg1, k); };
    auto p2 = [&](long l) { return ComputeWordProbIID(l, bkg2, k); };
    return WholeProfile(counts1, len1, counts2, len2, k, p1, p2);
}

double Compare(int* counts1, int len1, Genome* bkg1, int* counts2, int len2, Genome* bkg2, int k,
               int mo) {
    auto p1 = [&](long l) { return ComputeWordProb(l, bkg1, k, mo); };
    auto p2 = [&](long l) { return ComputeWordProb(l, bkg2, k, mo); };
    return WholeProfile(counts1, len1, counts2, len2, k, p1, p2);
}
