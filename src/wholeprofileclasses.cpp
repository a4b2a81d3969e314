// The whole-profile and arithmetic sums of many queries over composition classes: under
// letters every word of a class has one expected count, so the words of cmin 1 add their
// class's P(X = 0) times their number (or weight total) in the class, carried from window to
// window for every slot at once, and the few words both sides hold twice or more add their own
// values. Another order of the terms than the word-by-word sum, within a stated bound of it.
#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "common/cpufeatures.h"

#include "src/compositionclass.h"
#include "src/poissontail.h"
#include "src/stats.h"
#include "src/windowscore.h"
#include "src/windowsums.h"

bool ClassesServe(const ScoreSetup* const* setups, size_t n, bool nonNegative, ScoreScratch& t,
                  const Background& bkg2, double positions, const uint64_t* present2, const uint64_t* twice2) {
    if (n < 2 || !nonNegative || !present2 || !twice2 || t.window == 0 || !t.querySets || bkg2.model) return false;
    const ScoreSetup& first = *setups[0];
    const QueryWordSets& qs = *t.querySets;
    if (first.combiner == Combiner::Geometric || qs.lanes.classes.k != first.k || !(positions >= 1)) return false;
    // Every expected count above 0 and finite: no value of 0 * inf, no cancellation.
    for (int i = 0; i < 4; ++i)
        if (!(bkg2.letters[i] > 0) || !std::isfinite(bkg2.letters[i])) return false;
    // Weight totals of a class and slot in 32 bits, none below 0.
    if (first.weights && (!first.tables->notNegative || first.nwords >= (long long)INT32_MAX || first.nwords < 1))
        return false;
    if (qs.weights != first.weights) return false;
    // What holds of the setups holds of the same setups in the window before.
    std::vector<const ScoreSetup*>& served = t.classCounts.served;
    if (t.classCounts.servedSets == &qs && served.size() == n && std::equal(served.begin(), served.end(), setups))
        return true;
    for (size_t q = 0; q < n; ++q) {
        const ScoreSetup& s = *setups[q];
        if (s.combiner != first.combiner || s.weights != first.weights || s.k != first.k ||
            !s.queryNegative.empty() || s.slot < 0 || (size_t)s.slot >= qs.slots || qs.bySlot[(size_t)s.slot] != &s)
            return false;
    }
    served.assign(setups, setups + n);
    t.classCounts.servedSets = &qs;
    t.classCounts.servedSlot.resize(n);
    t.classCounts.servedWords.resize(n);
    for (size_t q = 0; q < n; ++q) {
        t.classCounts.servedSlot[q] = qs.lanes.laneOf[(size_t)setups[q]->slot];
        t.classCounts.servedWords[q] = (uint32_t)setups[q]->queryWords.size();
    }
    return true;
}

bool NearPrintBoundary(double v, double relative) {
    // In units of the grid (2e11 is exact): the product's rounding is far inside the margin.
    const double x = v * 2e11, e = 2 * relative * std::fabs(x);
    return std::floor(x - e) != std::floor(x + e);
}

// The same for a score of at least 0 from its sum, perGrid being 1 / (5e-12 times Finish's
// divisor) (a product's rounding apart): whole numbers by truncation, cheaper than floor for
// the many. A score out of the range of the truncation counts as near.
static inline bool NearPrintBoundaryOfSum(double sum, double perGrid, double relative) {
    const double x = sum * perGrid, e = 2 * relative * x;
    const double low = x - e, high = x + e;
    return !(low >= 0 && high < 0x1p62) || (int64_t)low != (int64_t)high;
}

// How far apart the two sums of non-negative terms can lie, relative: each sum rounds once or
// twice a term (the shared words' there; the classes' fused multiply-adds, once each, and the
// words held twice here), a term's expected count differs by at most 2k roundings (the letters multiplied
// in another order), which moves P(X < c) by at most that times the count, and the values' own
// functions round a few times each. Doubled throughout.
// As a bound per term and the rest.
constexpr double kApartPerTerm = 2.0 * 0x1p-53;
static double SumsApart(double terms, int k, double largestMean) {
    return kApartPerTerm * terms + 0x1p-53 * (64.0 + 8.0 * k * largestMean);
}

// What the guard reads of a window: bound(shared) = apartBase + apartPer * shared, the terms
// the word-by-word sum can have (at most the lane's words, at most the window's, at most the
// sum over the least value plus one), and the printing grid.
struct GuardOf {
    double apartBase, apartPer, windowWords, perLeast, perGrid;
};

// Whether the class sum of a lane with `words` words is near a printing boundary or bound too
// loosely: then the word-by-word sum decides.
static inline bool GuardFires(const GuardOf& g, double sum, double words) {
    const double shared = std::min(std::min(words, g.windowWords), sum * g.perLeast + 1);
    const double apart = g.apartBase + g.apartPer * shared;
    return !(apart < kGeometricSumBound) || NearPrintBoundaryOfSum(sum, g.perGrid, apart);
}

// The same for four lanes at once (the same test: each step one IEEE operation); the lanes
// that fire as bits.
__attribute__((target("avx2"))) static inline int GuardFiresFour(const GuardOf& g, __m256d sum, __m256d words) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d shared = _mm256_min_pd(_mm256_min_pd(words, _mm256_set1_pd(g.windowWords)),
                                         _mm256_add_pd(_mm256_mul_pd(sum, _mm256_set1_pd(g.perLeast)), one));
    const __m256d apart = _mm256_add_pd(_mm256_set1_pd(g.apartBase), _mm256_mul_pd(_mm256_set1_pd(g.apartPer), shared));
    const __m256d x = _mm256_mul_pd(sum, _mm256_set1_pd(g.perGrid));
    const __m256d e = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), apart), x);
    const __m256d low = _mm256_sub_pd(x, e), high = _mm256_add_pd(x, e);
    // Whole numbers by floor, which is truncation on the range kept.
    const __m256d fine = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(apart, _mm256_set1_pd(kGeometricSumBound), _CMP_LT_OQ),
                      _mm256_cmp_pd(low, _mm256_setzero_pd(), _CMP_GE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(high, _mm256_set1_pd(0x1p62), _CMP_LT_OQ),
                      _mm256_cmp_pd(_mm256_floor_pd(low), _mm256_floor_pd(high), _CMP_EQ_OQ)));
    return ~_mm256_movemask_pd(fine) & 15;
}

// sums[q] = the class sum of served lane q, or the word-order sum where the guard fires: the
// lanes from `q` on, four at a time while four are left (the first lane after them returned).
__attribute__((target("avx2"))) static size_t GuardedSumsAvx2(const ScoreSetup* const* setups, size_t n, size_t q,
                                                              const int* counts2, double positions,
                                                              const Background& bkg2, ScoreScratch& t,
                                                              const uint64_t* present2, const GuardOf& g,
                                                              double* sums) {
    const SlotClassCounts& c = t.classCounts;
    const uint32_t* lane = c.servedSlot.data();
    const uint32_t* words = c.servedWords.data();
    for (; q + 4 <= n; q += 4) {
        // Made as a vector, not read back from four stores (which would wait on them).
        const uint32_t* l = lane + q;
        const __m256d sum4 = l[3] == l[0] + 3 && l[2] == l[0] + 2 && l[1] == l[0] + 1
                                 ? _mm256_loadu_pd(c.sums.data() + l[0])
                                 : _mm256_setr_pd(c.sums[l[0]], c.sums[l[1]], c.sums[l[2]], c.sums[l[3]]);
        _mm256_storeu_pd(sums + q, sum4);
        // Fewer than 2^31 words a query: the signed conversion is exact.
        const __m128i w4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + q));
        for (int fire = GuardFiresFour(g, sum4, _mm256_cvtepi32_pd(w4)); fire;
             fire &= fire - 1) {
            const size_t at = q + (size_t)__builtin_ctz((unsigned)fire);
            sums[at] = SharedWordSum(*setups[at], counts2, positions, bkg2, t, present2);
        }
    }
    return q;
}

static void GuardedSums(const ScoreSetup* const* setups, size_t n, const int* counts2, double positions,
                        const Background& bkg2, ScoreScratch& t, const uint64_t* present2, const GuardOf& g,
                        double* sums) {
    const SlotClassCounts& c = t.classCounts;
    size_t q = HaveAvx2() ? GuardedSumsAvx2(setups, n, 0, counts2, positions, bkg2, t, present2, g, sums) : 0;
    for (; q < n; ++q) {
        sums[q] = c.sums[c.servedSlot[q]];
        if (GuardFires(g, sums[q], (double)c.servedWords[q]))
            sums[q] = SharedWordSum(*setups[q], counts2, positions, bkg2, t, present2);
    }
}

void SumsByClasses(const ScoreSetup* const* setups, size_t n, const int* counts2, double positions,
                   const Background& bkg2, ScoreScratch& t, const uint64_t* present2, const uint64_t* twice2,
                   double* sums) {
    const ScoreSetup& first = *setups[0];
    const SlotLanes& qs = t.querySets->lanes;
    const CompositionClasses& classes = qs.classes;
    const size_t nclasses = classes.first.size(), blocks = first.queryPresent.size();
    SlotClassCounts& c = t.classCounts;
    FillClassMeans(classes, bkg2.letters, positions, c.means, c.probs);
    c.none.resize(nclasses);
    PoissonNoneMany(c.means.data(), c.none.data(), nclasses);
    const double largestMean = *std::max_element(c.means.begin(), c.means.end());
    CarrySlotClassCounts(qs, first.weights, t.window, present2, twice2, blocks, c);
    c.sums.resize(c.row);
    SlotClassSums(c, nclasses, c.none.data(), c.sums.data());
    // The words both hold twice or more, in word order, each onto the lanes that hold it twice;
    // most have cmin 2, whose value a class makes once.
    const double* mean = c.means.data();
    c.two.assign(nclasses, NAN);  // P(X < 2) per class, NaN until made
    double* two = c.two.data();
    const WeightRow& w = first.weights;
    double* laneSum = c.sums.data();
    const uint32_t* twiceStart = qs.twiceStart.data();
    const uint32_t* twiceLane = qs.twiceLane.data();
    const int32_t* twiceCount = qs.twiceCount.data();
    size_t twiceWords = 0;
    for (size_t b = 0; b < blocks; ++b)
        for (uint64_t m = twice2[b]; m; m &= m - 1) {
            const size_t l = b * 64 + (size_t)__builtin_ctzll(m);
            const uint32_t from = twiceStart[l], to = twiceStart[l + 1];
            ++twiceWords;
            if (from == to) continue;
            const uint32_t cls = ClassOfWord(classes, l);
            const int c2 = counts2[l];
            const double wl = w ? (double)w[l] : 1.0;
            if (std::isnan(two[cls])) two[cls] = PoissonBelowTwo(mean[cls]);
            const double weighedTwo = w ? wl * two[cls] : two[cls];
            for (uint32_t e = from; e < to; ++e) {
                const int c1 = twiceCount[e];
                if (c1 == 2 || c2 == 2) {
                    laneSum[twiceLane[e]] += weighedTwo;
                } else {
                    const double v = PoissonBelow(c1 < c2 ? c1 : c2, mean[cls]);
                    laneSum[twiceLane[e]] += w ? wl * v : v;
                }
            }
        }
    // The word-by-word sum has a term per word both hold: at most the window's words, and as
    // every value is at least the least P(X = 0) and every weight above 0 at least 1, at most
    // the sum over that (its terms of weight 0 add exact zeros). Every query here has the
    // first's combiner and weights: one divisor.
    GuardOf g;
    const double base = (double)nclasses + (double)twiceWords;
    g.apartBase = SumsApart(base, first.k, largestMean);
    g.apartPer = kApartPerTerm;
    g.windowWords = (double)c.windowWords;
    g.perLeast = 1.0 / *std::min_element(c.none.begin(), c.none.end());
    g.perGrid = 2e11 / (first.combiner == Combiner::WholeProfile ? (double)first.nvals : (double)first.nwords);
    GuardedSums(setups, n, counts2, positions, bkg2, t, present2, g, sums);
}
