// The geometric sum from a table of every word's probability: what is left when no faster
// form holds (Markov backgrounds with windows shorter than a word, letters with long words).
#include <cmath>

#include "src/poissontail.h"
#include "src/windowsums.h"

// The geometric sum from a table of every word's probability (Markov backgrounds, long
// words): ln P(X > 0) of every word many at a time, then the patched words.
double GeometricSumTable(const ScoreSetup& s, const int* counts2, double positions,
                         ScoreScratch& t, const uint64_t* present2) {
    const size_t n = (size_t)s.nvals;
    t.means.resize(n);
    t.none.resize(n);
    t.logs.resize(n);
    for (size_t l = 0; l < n; ++l) t.means[l] = positions * t.probs[l];
    double* values = t.none.data();
    PoissonLogAboveZeroMany(t.means.data(), values, t.logs.data(), n);
    CollectPatched(s, counts2, present2, t);
    PatchedValues(
        s, counts2, t,
        [&t, values](int l, double& mean, double& logMean, double& none) {
            mean = t.means[l];
            logMean = t.logs[l];
            none = values[l];
        },
        [values](int l, double v) { values[l] = v; });
    bool finite = true;
    for (size_t l = 0; l < n; ++l) finite &= std::isfinite(values[l]);
    return WeightedSum(s, finite, [values](int l) { return values[l]; });
}

