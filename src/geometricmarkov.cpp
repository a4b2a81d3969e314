// The geometric sum over a Markov model: the closed sum of ln P(X > 0) over every word where it
// serves (markovnonesum.h), else ln P(X > 0) of every word from the logarithms of its
// transitions; either kept for the other queries of the window.
#include <emmintrin.h>

#include <cmath>

#include "common/growto.h"
#include "src/lanesum.h"
#include "src/markovmodel.h"
#include "src/markovnonesum.h"
#include "src/patchedexceedance.h"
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

// The expected counts of the shared words and their logarithms into c.means and c.logs, a
// word's transitions multiplied and their logarithms added in order, and their cmin into
// c.cmins; D, when not 0, is d known when compiled (the loop over a word's transitions unrolled).
template <int D>
static void SharedMeans(const MarkovModel& model, MarkovNoneScratch& c, const int* words, size_t np, int d,
                        double positions, const int* counts1, const int* counts2) {
    if (D) d = D;
    const int64_t mask = 4 * (int64_t)model.S - 1;
    const double* P4 = model.P4.data();
    const double* lnP4 = c.lnP4.data();
    for (size_t i = 0; i < np; ++i) {
        const int64_t l = words[i];
        double prob = 1.0, logProb = 0.0;
#pragma GCC unroll 8
        for (int j = 1; j <= d; ++j) {
            const size_t x = (size_t)((l >> (2 * (d - j))) & mask);
            prob = prob * P4[x];
            logProb = logProb + lnP4[x];
        }
        c.means[i] = positions * (prob * model.p[(size_t)(l >> (2 * d))]);
        c.logs[i] = (logProb + c.lnp[(size_t)(l >> (2 * d))]) + c.lnPositions;
        c.cmins[i] = counts1[l] < counts2[l] ? counts1[l] : counts2[l];
    }
}

// The sum from the window's closed sum of ln P(X > 0) and the patched words' differences from
// it, their expected counts and logarithms as the tables below make them (the same bits), their
// ln P(X > cmin) - ln P(X > 0) four at a time (for cmin 1 at small means directly, not as the
// difference of the two). False when the closed sum does not serve the window.
static bool ClosedSum(const ScoreSetup& s, const int* counts2, double positions, const MarkovModel& model,
                      ScoreScratch& t, const uint64_t* present2, double* sum) {
    MarkovNoneScratch& c = t.markovNone;
    if (!(t.window != 0 && c.window == t.window && c.positions == positions && c.weights == s.weights)) {
        const MarkovWeightSums* w = s.k >= model.order ? MarkovSumsOf(*s.tables, model.order) : nullptr;
        c.served = w && ClosedMarkovNoneSum(model, s.k, positions, *w, c, &c.noneSum);
        c.window = t.window;
        c.positions = positions;
        c.weights = s.weights;
    }
    if (!c.served) return false;
    CollectPatched(s, counts2, present2, t);
    const size_t np = t.npatched;
    const int d = s.k - model.order;
    GrowTo(c.means, np);
    GrowTo(c.logs, np);
    GrowTo(c.cmins, np);
    const int* words = t.patchedWords.data();
    const int* counts1 = s.counts1;
    switch (d) {
        case 2: SharedMeans<2>(model, c, words, np, d, positions, counts1, counts2); break;
        case 3: SharedMeans<3>(model, c, words, np, d, positions, counts1, counts2); break;
        case 4: SharedMeans<4>(model, c, words, np, d, positions, counts1, counts2); break;
        case 5: SharedMeans<5>(model, c, words, np, d, positions, counts1, counts2); break;
        default: SharedMeans<0>(model, c, words, np, d, positions, counts1, counts2); break;
    }
    GrowTo(c.exceed, np);
    PatchedDifferences(c.cmins.data(), c.means.data(), c.logs.data(), np, c.exceedWork, c.exceed.data());
    // The differences in four sums side by side, so that the additions do not wait on one another.
    const double* weights = s.tables->asDoubles.data();
    double d0 = 0, d1 = 0, d2 = 0, d3 = 0;
    auto term = [&](size_t i) { return c.exceed[i] * weights[t.patchedWords[i]]; };
    size_t i = 0;
    for (; i + 4 <= np; i += 4) {
        d0 += term(i);
        d1 += term(i + 1);
        d2 += term(i + 2);
        d3 += term(i + 3);
    }
    for (; i < np; ++i) d0 += term(i);
    *sum = c.noneSum + ((d0 + d1) + (d2 + d3));
    return true;
}

// The geometric sum under a Markov background: ln P(X > 0) of every word from the logarithms
// of its transitions, their weighted sum in lanes (both kept for the other queries), and the
// patched words' differences from it. Where an expected count is 0 (the sum is not finite)
// the patched values are put in place and the whole sum is taken again: whether a sum is
// -inf, +inf, NaN or finite does not depend on the order of its terms, so it says whether
// the score is 1 or NaN as the word-by-word sum does.
double GeometricSumTransitions(const ScoreSetup& s, const int* counts2, double positions,
                               const Background& bkg2, ScoreScratch& t, const uint64_t* present2) {
    // A pattern of one run is a contiguous word.
    const bool contiguous = !bkg2.runs || (bkg2.runs->size() == 1 && (*bkg2.runs)[0] == s.k);
    double closed;
    if (contiguous && ClosedSum(s, counts2, positions, *bkg2.model, t, present2, &closed)) return closed;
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

