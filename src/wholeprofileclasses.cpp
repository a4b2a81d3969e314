// The whole-profile and arithmetic sums of many queries over composition classes, from the
// states carried from window to window: under letters every word of a class has one expected
// count, so the words of cmin 1 add their class's P(X = 0) times their number (or weight
// total) in the class, and the few words both sides hold twice or more add their own values.
#include <algorithm>
#include <cmath>

#include "src/compositionclass.h"
#include "src/poissontail.h"
#include "src/stats.h"
#include "src/windowscore.h"
#include "src/windowsums.h"

bool ClassesServe(const ScoreSetup* const* setups, size_t n, bool nonNegative, const ScoreScratch& t,
                  const Background& bkg2, double positions, const uint64_t* present2, const uint64_t* twice2) {
    if (n < 2 || !nonNegative || !present2 || !twice2 || t.window == 0 || !t.querySets || bkg2.model) return false;
    const ScoreSetup& first = *setups[0];
    if (first.combiner == Combiner::Geometric || first.k < 1 || first.k > 8 || !(positions >= 1)) return false;
    // Every expected count above 0 and finite: no value of 0 * inf, no cancellation.
    for (int i = 0; i < 4; ++i)
        if (!(bkg2.letters[i] > 0)) return false;
    if (first.combiner == Combiner::Arithmetic && !first.tables->notNegative) return false;
    const QueryWordSets& qs = *t.querySets;
    if (qs.weights != first.weights) return false;
    for (size_t q = 0; q < n; ++q) {
        const ScoreSetup& s = *setups[q];
        if (s.combiner != first.combiner || s.weights != first.weights || s.k != first.k ||
            !s.queryNegative.empty() || s.slot < 0 || (size_t)s.slot >= qs.slots || !qs.used[(size_t)s.slot])
            return false;
    }
    return true;
}

// Whether the word-by-word score could print otherwise than v, a score whose sum differs
// from the word-by-word one by at most `relative` of it, at some number of decimals up to 11:
// every rounding boundary of those lies on the grid of 5e-12, so the interval around v (twice
// as wide, for the rounding of this test) must hold none of them.
static bool NearPrintBoundary(double v, double relative) {
    const double e = 2 * relative * std::fabs(v), grid = 5e-12;
    return std::floor((v - e) / grid) != std::floor((v + e) / grid);
}

// How far apart the two sums of non-negative terms can lie, relative: each sum rounds once a
// term (the shared words' here, the classes' and the words held twice there), a term's
// expected count differs by at most 2k roundings (the letters multiplied in another order),
// which moves P(X < c) by at most that times the count, and the values' own functions round
// a few times each. Doubled throughout, and never above the stated bound.
static double SumsApart(size_t terms, int k, double largestMean) {
    const double u = 0x1p-53;
    return std::min(kGeometricSumBound, u * (2.0 * (double)terms + 64.0 + 8.0 * k * largestMean));
}

void SumsByClasses(const ScoreSetup* const* setups, size_t n, const int* counts2, double positions,
                   const Background& bkg2, ScoreScratch& t, const uint64_t* present2, const uint64_t* twice2,
                   double* sums) {
    const double* letters = bkg2.letters;
    const ScoreSetup& first = *setups[0];
    const CompositionClasses& classes = SharedCompositionClasses(first.k);
    const size_t nclasses = classes.first.size();
    FillClassMeans(classes, letters, positions, t.classMeans, t.classProbs);
    t.classNone.resize(nclasses);
    PoissonNoneMany(t.classMeans.data(), t.classNone.data(), nclasses);
    double largestMean = 0.0;
    for (size_t c = 0; c < nclasses; ++c) largestMean = std::max(largestMean, t.classMeans[c]);
    CarryQueries(first, t, present2, twice2, classes, true);
    // Every slot's words of cmin 1, class by class, four slots side by side.
    const size_t slots = t.querySets->slots;
    t.slotSums.resize(slots);
    ClassRowsSum(t.classNone.data(), t.carriedOnce.data(), nclasses, slots, t.slotSums.data());
    const double* mean = t.classMeans.data();
    // P(X < 2) of a class, made when a word of cmin 2 first needs it (most words held twice
    // by both have cmin 2): the same value for every word of the class.
    t.classTwo.assign(nclasses, NAN);
    double* two = t.classTwo.data();
    auto below = [&](int cmin, uint32_t c) {
        if (cmin != 2) return PoissonBelow(cmin, mean[c]);
        if (std::isnan(two[c])) two[c] = PoissonBelow(2, mean[c]);
        return two[c];
    };
    const uint32_t* classOf = classes.classOf.data();
    const int* w = first.weights;
    for (size_t q = 0; q < n; ++q) {
        const ScoreSetup& s = *setups[q];
        const CarriedQuery& cq = t.carried[(size_t)s.slot];
        // Words both hold twice or more: cmin 2 or more.
        double other = 0.0;
        for (uint32_t l : cq.twice) {
            const int c1 = s.counts1Small[l] < 255 ? s.counts1Small[l] : s.counts1[l], c2 = counts2[l];
            const double v = below(c1 < c2 ? c1 : c2, classOf[l]);
            other += w ? (double)w[l] * v : v;
        }
        sums[q] = t.slotSums[(size_t)s.slot] + other;
        // Near a boundary the word-by-word sum decides the printed value: its bits instead.
        const double apart = SumsApart(s.queryWords.size() + nclasses + cq.twice.size(), s.k, largestMean);
        if (NearPrintBoundary(Finish(s, sums[q]), apart))
            sums[q] = SharedWordSum(s, counts2, positions, bkg2, t, present2);
    }
}
