#include "src/background.h"

#include <cstdio>
#include <cstdlib>

bool LetterBackground(const int* counts, double* freqs) {
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += counts[i];
    if (sum <= 0) return false;
    for (int i = 0; i < 4; ++i) freqs[i] = counts[i] / sum;
    return true;
}

bool FillFreshModel(MarkovModel& m, int order, const int* counts, bool* zeroRow) {
    InitMarkovModel(m, order);
    *zeroRow = NormalizeMarkov(m, counts) >= 0;
    StationaryMarkov(m);
    return !MarkovSingular(m);
}

void FillQueryModel(MarkovModel& m, int order, const int* counts) {
    bool zeroRow = false;
    const bool invertible = FillFreshModel(m, order, counts, &zeroRow);
    if (zeroRow) fputs(kZeroRowWarning, stderr);
    if (!invertible) {
        fflush(stderr);
        fputs(kSingular, stdout);
        exit(1);
    }
}
