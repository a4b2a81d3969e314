/*
 * Turns integer counts into background models: four counts become letter frequencies, while a
 * longer row fills a Markov model that is initialised, normalised and then made stationary, in
 * that order.
 */
#include "src/background.h"

#include <cstdio>
#include <cstdlib>

bool LetterBackground(const int* counts, double* freqs, double pseudocount) {
    if (pseudocount != 0) {
        double shifted[4];
        double sum = 0;
        for (int i = 0; i < 4; ++i) {
            // Counts 0, 1, 1, 2 with pseudocount 1 become 1, 2, 2, 3 over 8, so the unseen letter
            // gets 0.125.
            shifted[i] = (double)counts[i] + pseudocount;
            sum += shifted[i];
        }
        if (sum <= 0) return false;
        for (int i = 0; i < 4; ++i) freqs[i] = shifted[i] / sum;
        return true;
    }
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += counts[i];
    if (sum <= 0) return false;
    for (int i = 0; i < 4; ++i) freqs[i] = counts[i] / sum;
    return true;
}

bool FillFreshModel(MarkovModel& m, int order, const int* counts, bool* zeroRow, double pseudocount) {
    InitMarkovModel(m, order);
    *zeroRow = NormalizeMarkov(m, counts, pseudocount) >= 0;
    StationaryMarkov(m);
    return !MarkovSingular(m);
}

void FillQueryModel(MarkovModel& m, int order, const int* counts, double pseudocount) {
    bool zeroRow = false;
    const bool invertible = FillFreshModel(m, order, counts, &zeroRow, pseudocount);
    // Printed before the singularity test, so a run that stops there can show both messages.
    if (zeroRow) fputs(kZeroRowWarning, stderr);
    if (!invertible) {
        fflush(stderr);
        fputs(kSingular, stdout);
        exit(1);
    }
}
