// The geometric sum over a Markov model: ln P(X > 0) of every word from the logarithms of its
// transitions, kept for the other queries of the window.
#include <emmintrin.h>

#include <cmath>

#include "src/lanesum.h"
#include "src/markovmodel.h"
#include "src/poissontail.h"
#include "src/spacedprob.h"
#include "src/transitionlog.h"
#include "src/windowsums.h"

// Whether some word of length k has probability 0 under the model because a transition or
// a starting context has probability 0 (every transition lies on some word when the words are
// longer than the contexts).
static bool NeverAllowsAWord(const MarkovModel& m, int k) {
    bool zero = false;
    for (int c = 0; c < m.S; ++c) zero |= m.p[(size_t)c] == 0.0;
    if (k > m.order)
        for (size_t i = 0; i < m.P4.size(); ++i) zero |= m.P4[i] == 0.0;
    return zero;
}

// Whether some of v[0 .. n-1] is 0, four at a time with no branch on the values: most windows
// have no word of mean 0, and a loop of a branch per word ran at half speed or full as the
// linker happened to place it.
static bool AnyZero(const double* v, size_t n) {
    const __m128d zero = _mm_setzero_pd();
    __m128d any = zero;
    size_t l = 0;
    for (; l + 4 <= n; l += 4)
        any = _mm_or_pd(any, _mm_or_pd(_mm_cmpeq_pd(_mm_loadu_pd(v + l), zero),
                                       _mm_cmpeq_pd(_mm_loadu_pd(v + l + 2), zero)));
    bool found = _mm_movemask_pd(any) != 0;
    for (; l < n; ++l) found |= v[l] == 0.0;
    return found;
}

// The geometric sum under a Markov background: ln P(X > 0) of every word from the logarithms
// of its transitions, their weighted sum in lanes (both kept for the other queries), and the
// patched words' differences from it. Where an expected count is 0 (the sum is not finite)
// the patched values are put in place and the whole sum is taken again: whether a sum is
// -inf, +inf, NaN or finite does not depend on the order of its terms, so it says whether
// the score is 1 or NaN as the word-by-word sum does.
double GeometricSumTransitions(const ScoreSetup& s, const int* counts2, double positions,
                               const Background& bkg2, ScoreScratch& t, const uint64_t* present2) {
    KeptWindowValues& k = t.kept;
    const double* weights = s.tables->asDoubles.data();
    auto fillMeans = [&] {
        FillWordProbTable(bkg2, s.k, t.probs);
        const size_t n = t.probs.size();
        k.means.resize(n);
        for (size_t l = 0; l < n; ++l) k.means[l] = positions * t.probs[l];
    };
    auto fillValues = [&] {
        const size_t n = k.means.size();
        k.none.resize(n);
        if (bkg2.runs)
            FillSpacedWordLogMeans(*bkg2.model, *bkg2.runs, positions, k.logs);
        else
            FillWordLogMeans(*bkg2.model, s.k, positions, k.lnP, k.logs);
        PoissonLogAboveZeroGivenLogsMany(k.means.data(), k.logs.data(), k.none.data(), n);
        k.noneSum = LaneWeightedSum(k.none.data(), weights, n);
        k.valuesIn = true;
    };
    if (Kept(t, KeptWindowValues::kMarkovWords, positions, s.weights)) {
    } else if (s.tables->above0 && !bkg2.runs && NeverAllowsAWord(*bkg2.model, s.k)) {
        // Every weight is above 0: one word of mean 0 makes the sum -inf.
        k.valuesIn = false;
        k.noneSum = -HUGE_VAL;
        k.means.clear();
    } else {
        fillMeans();
        // A word the model never allows (mean 0, ln P(X > 0) = -inf) with a weight above 0
        // makes the sum -inf when no weight is below 0 and no word of mean 0 has weight 0
        // (-inf * 0 is NaN): then the values need not be taken.
        bool minusInf = false, nan = !s.tables->notNegative;
        if (AnyZero(k.means.data(), k.means.size()))
            for (size_t l = 0; l < k.means.size(); ++l)
                if (k.means[l] == 0.0) (weights[l] != 0 ? minusInf : nan) = true;
        k.valuesIn = false;
        k.noneSum = -HUGE_VAL;
        if (!minusInf || nan) fillValues();
    }
    // Patched words keep -inf for a mean of 0 unless their cmin is below 0, which needs a count
    // below 0; `present2` comes only from windows with none.
    if (!k.valuesIn && s.queryNegative.empty() && present2) return -HUGE_VAL;
    if (!k.valuesIn) {
        if (k.means.empty()) fillMeans();
        fillValues();
    }
    CollectPatched(s, counts2, present2, t);
    auto keptValues = [&](int l, double& mean, double& logMean, double& none) {
        mean = k.means[l];
        logMean = k.logs[l];
        none = k.none[l];
    };
    if (!std::isfinite(k.noneSum)) {
        t.none.assign(k.none.begin(), k.none.end());
        double* values = t.none.data();
        PatchedValues(s, counts2, t, keptValues, [&](int l, double v) { values[l] = v; });
        return LaneWeightedSum(values, weights, t.none.size());
    }
    double change = 0.0;
    PatchedValues(s, counts2, t, keptValues, [&](int l, double v) { change += (v - k.none[l]) * weights[l]; });
    return k.noneSum + change;
}

