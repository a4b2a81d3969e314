// The geometric sum over composition classes: letter backgrounds with every expected count
// above 0, for one query or many (their states carried from window to window).
#include <cstring>

#include "src/compositionclass.h"
#include "src/poissontail.h"
#include "src/windowsums.h"

// The words of block b of `shared` that both sides hold twice or more: from the window's bit
// set of them when given, else (one query) from the window counts of the words the query holds
// twice or more.
static inline uint64_t HeldTwiceByBoth(const ScoreSetup& s, const int* counts2, const uint64_t* twice2, size_t b,
                                       uint64_t shared) {
    const uint64_t both = s.queryTwice[b] & shared;
    if (twice2) return both & twice2[b];
    uint64_t twice = 0;
    for (uint64_t m = both; m; m &= m - 1) {
        const int bit = __builtin_ctzll(m);
        twice |= (uint64_t)(counts2[b * 64 + (size_t)bit] >= 2) << bit;
    }
    return twice;
}

// The classes' sum in four lanes (one long chain of dependent additions otherwise) and
// whether every value is finite, from every class's values.
static void FillClassSums(const ScoreSetup& s, ClassValues& cv, KeptWindowValues& k) {
    const size_t nclasses = cv.means.size();
    const double* zero = cv.above[0].data();
    const double* logs = cv.logs.data();
    const double* cw = s.tables->classWeights.data();
    // A value is finite when it minus itself is 0 (NaN and infinities give NaN): the
    // probes total those of every class's ln P(X > 0) and logarithm.
    double lane0 = 0.0, lane1 = 0.0, lane2 = 0.0, lane3 = 0.0, probe0 = 0.0, probeLogs = 0.0;
    size_t c = 0;
    for (; c + 4 <= nclasses; c += 4) {
        lane0 += zero[c] * cw[c];
        lane1 += zero[c + 1] * cw[c + 1];
        lane2 += zero[c + 2] * cw[c + 2];
        lane3 += zero[c + 3] * cw[c + 3];
        probe0 += ((zero[c] - zero[c]) + (zero[c + 1] - zero[c + 1])) +
                  ((zero[c + 2] - zero[c + 2]) + (zero[c + 3] - zero[c + 3]));
        probeLogs += ((logs[c] - logs[c]) + (logs[c + 1] - logs[c + 1])) +
                     ((logs[c + 2] - logs[c + 2]) + (logs[c + 3] - logs[c + 3]));
    }
    for (; c < nclasses; ++c) {
        lane0 += zero[c] * cw[c];
        probe0 += (zero[c] - zero[c]) + (logs[c] - logs[c]);
    }
    k.noneSum = (lane0 + lane1) + (lane2 + lane3);
    // A class's step, ln P(X > 1) - ln P(X > 0), is made when a window's shared words need
    // it (0 until then: it multiplies totals of 0). From a finite logarithm ln P(X > 1) is
    // finite (2 ln m - m - ln 2 plus a series, for m below ln 2); otherwise every class's
    // is made now, to tell whether all are finite.
    k.classStep.assign(nclasses, 0.0);
    k.stepMade.assign(nclasses, 0);
    bool oneFinite = probeLogs == 0.0;
    if (!oneFinite) {
        FillClassAboveOne(cv);
        const double* once = cv.above[1].data();
        double probe1 = 0.0;
        for (c = 0; c < nclasses; ++c) {
            probe1 += once[c] - once[c];
            k.classStep[c] = once[c] - zero[c];
            k.stepMade[c] = 1;
        }
        oneFinite = probe1 == 0.0;
    }
    k.finite = probe0 == 0.0 && oneFinite;
}

// The geometric sum under letter backgrounds with every expected count above 0: every word of
// a composition class has the probability of the class's first word, so all words together
// add the sum over classes of (class weight total) * (class ln P(X > 0)), and the patched
// words add their differences from it, taken from the class values of their cmin. The class
// values and their sum do not depend on the query (the sum depends on the weights).
double GeometricSumClasses(const ScoreSetup& s, const int* counts2, double positions,
                           const double* letters, ScoreScratch& t, const uint64_t* present2,
                           const uint64_t* givenTwice) {
    KeptWindowValues& k = t.kept;
    ClassValues& cv = k.classes;
    if (!Kept(t, KeptWindowValues::kLetterClasses, positions, s.weights) ||
        std::memcmp(k.letters, letters, sizeof k.letters) != 0) {
        std::memcpy(k.letters, letters, sizeof k.letters);
        const size_t nclasses = s.tables->classes.first.size();
        double all;
        if (s.tables->commonWeight != 0 && AllWordsAboveZeroSum(s.k, letters, positions, all)) {
            // One weight for every word: the words' sum in closed form (every value finite),
            // and a class's values made when a window's shared words need them.
            // Only the classes the last window made are cleared.
            if (k.allMade || k.classMade.size() != nclasses) {
                StartClassValues(s.tables->classes, cv);
                k.classStep.assign(nclasses, 0.0);
                k.stepMade.assign(nclasses, 0);
                k.classMade.assign(nclasses, 0);
            } else {
                for (uint32_t c : k.madeClasses) {
                    k.classStep[c] = 0.0;
                    k.stepMade[c] = k.classMade[c] = 0;
                }
            }
            k.madeClasses.clear();
            k.allMade = false;
            k.noneSum = all * (double)s.tables->commonWeight;
            k.finite = true;
        } else {
            FillClassValues(s.tables->classes, letters, positions, cv);
            k.classMade.assign(nclasses, 1);
            k.allMade = true;
            FillClassSums(s, cv, k);
        }
    }
    if (!k.finite) {
        if (s.k >= 1 && s.k <= 8) return GeometricSumLetters(s, counts2, positions, letters, t, present2);
        Background b;
        b.letters = letters;
        FillWordProbTable(b, s.k, t.probs);
        return GeometricSumTable(s, counts2, positions, t, present2);
    }
    const CompositionClasses& classes = s.tables->classes;
    const double* none = cv.above[0].data();
    const uint8_t* small = s.counts1Small.data();
    // Only patched words differ from ln P(X > 0). Those of cmin 1 (most) add (ln P(X > 1) -
    // ln P(X > 0)) of their class times their weight: their weights are totalled per class in
    // integers, exactly, and each class's difference is taken once. The others (cmin 2 or
    // more, or below 0) add their differences in word order; those of cmin 0 add nothing.
    const size_t nclasses = cv.means.size();
    const double* step = k.classStep.data();
    // A class's values, made for this window when first needed (all are, but under one weight).
    auto values = [&](uint32_t c) {
        if (!k.classMade[c]) {
            MakeClassValues(classes, letters, positions, cv, c);
            k.classMade[c] = 1;
            k.madeClasses.push_back(c);
        }
    };
    // The steps of the classes that hold words of cmin 1 (count[c] not 0), before their sum.
    auto makeSteps = [&](const auto* count) {
        for (size_t c = 0; c < nclasses; ++c)
            if (count[c] != 0 && !k.stepMade[c]) {
                values((uint32_t)c);
                k.classStep[c] = ClassAboveOne(cv, (uint32_t)c) - none[c];
                k.stepMade[c] = 1;
            }
    };
    const WeightRow& w = s.weights;
    double other = 0.0;
    // A patched word of cmin 2 or more: its difference from ln P(X > 0), in word order.
    auto patchMore = [&](size_t l, int cmin) {
        const uint32_t c = ClassOfWord(classes, l);
        values(c);
        const double v = cmin == 2 ? ClassAboveTwo(cv, c) : PoissonLogExceedanceGivenLog(cmin, cv.means[c], cv.logs[c]);
        other += (v - none[c]) * (double)s.weights[l];
    };
    auto patchBoth = [&](size_t l) {
        const int c1 = small[l] < 255 ? small[l] : s.counts1[l], c2 = counts2[l];
        patchMore(l, c1 < c2 ? c1 : c2);
    };
    if (present2 && givenTwice && t.querySets && s.queryNegative.empty() && s.slot >= 0 &&
        (size_t)s.slot < t.querySets->slots && t.querySets->used[(size_t)s.slot] &&
        s.weights == t.querySets->weights && t.window != 0) {
        // Many queries: each query's class totals of the words of cmin 1, and its words both
        // hold twice or more, carried from window to window for all queries at once.
        CarryQueries(s, t, present2, givenTwice, nclasses);
        const CarriedQuery& q = t.carried[(size_t)s.slot];
        for (uint32_t l : q.twice) patchBoth(l);
        makeSteps(q.once.data());
        return k.noneSum + (ClassTotalSum(step, q.once.data(), nclasses) + other);
    }
    const bool uniform = s.tables->commonWeight != 0 && !s.tables->classOf8.empty();
    if (present2 && s.queryNegative.empty() && uniform) {
        // One weight for all: each class's words of cmin 1 are counted, and the class's step
        // times the count times the weight is added per class. A word both sides hold has
        // cmin 1 unless both hold it twice or more.
        const size_t blocks = s.queryPresent.size();
        const uint64_t* twice2 = givenTwice ? givenTwice : WindowTwice(t, counts2, blocks, s.nvals);
        uint32_t seen[258];
        std::memset(seen, 0, (nclasses + 2) * sizeof seen[0]);
        // The words of cmin 1 counted where they are found: two counted whatever the
        // block holds (a branch on each block's few words would mostly guess wrong; an
        // empty slot counts into a spare class past the last, one per slot, so that the
        // counts of empty slots do not wait on one another), the rest one by one.
        const uint8_t* class8 = s.tables->classOf8.data();
        const uint32_t spare = (uint32_t)nclasses;
        ForSharedBlocks(s, present2, t.windowBlocks, [&](size_t b, uint64_t shared) {
            const uint64_t both = HeldTwiceByBoth(s, counts2, twice2, b, shared);
            uint64_t m = shared & ~both;
            const uint8_t* cls = class8 + b * 64;
            for (uint32_t j = 0; j < 2; ++j) {
                ++seen[m ? cls[__builtin_ctzll(m)] : spare + j];
                m &= m - 1;
            }
            for (; m; m &= m - 1) ++seen[cls[__builtin_ctzll(m)]];
            for (uint64_t m = both; m; m &= m - 1) patchBoth(b * 64 + (size_t)__builtin_ctzll(m));
        });
        makeSteps(seen);
        return k.noneSum + (ClassOnceSum(step, seen, (double)s.tables->commonWeight, nclasses) + other);
    }
    // Otherwise the weights of the words of cmin 1 are totalled per class in integers, exactly.
    std::vector<int64_t>& totals = t.classTotals;
    if (totals.size() < nclasses) totals.resize(nclasses);
    int64_t* total = totals.data();
    std::memset(total, 0, nclasses * sizeof total[0]);
    auto patch = [&](size_t l, int cmin) {
        if (cmin == 1) total[ClassOfWord(classes, l)] += w[l];
        else if (cmin != 0) patchMore(l, cmin);
    };
    if (present2 && s.queryNegative.empty()) {
        const size_t blocks = s.queryPresent.size();
        const uint64_t* twice2 = givenTwice ? givenTwice : WindowTwice(t, counts2, blocks, s.nvals);
        ForSharedBlocks(s, present2, t.windowBlocks, [&](size_t b, uint64_t shared) {
            const uint64_t both = HeldTwiceByBoth(s, counts2, twice2, b, shared);
            for (uint64_t m = shared & ~both; m; m &= m - 1) {
                const size_t l = b * 64 + (size_t)__builtin_ctzll(m);
                total[ClassOfWord(classes, l)] += w[l];
            }
            for (uint64_t m = both; m; m &= m - 1) patchBoth(b * 64 + (size_t)__builtin_ctzll(m));
        });
    } else {
        CollectPatched(s, counts2, present2, t);
        for (size_t i = 0; i < t.npatched; ++i) {
            const int l = t.patchedWords[i];
            const int c1 = small[l] < 255 ? small[l] : s.counts1[l], c2 = counts2[l];
            patch((size_t)l, c1 < c2 ? c1 : c2);
        }
    }
    makeSteps(total);
    return k.noneSum + (ClassTotalSum(step, total, nclasses) + other);
}

