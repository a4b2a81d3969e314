// The geometric sum of spaced words under a Markov background, over the classes of words that
// share a probability (spacedclasses.h) instead of every word.
#include <cfloat>
#include <cmath>

#include "src/lanesum.h"
#include "src/poissontail.h"
#include "src/spacedclasses.h"
#include "src/spacedprob.h"
#include "src/windowsums.h"

// Each class's product of its runs' factors and sum of their logarithms, in run order, for
// patterns of N runs: one pass over the classes with the runs' tables held.
template <size_t N>
static void ClassProducts(const SpacedClasses& classes, const SpacedRunTables& rt, double* means, double* logs) {
    const uint8_t* x[N];
    const double* pr[N];
    const double* lr[N];
    for (size_t j = 0; j < N; ++j) {
        x[j] = classes.runLetters[j].data();
        pr[j] = rt.table[j];
        lr[j] = rt.logTable[j];
    }
    const size_t nc = classes.first.size();
    for (size_t c = 0; c < nc; ++c) {
        double p = pr[0][x[0][c]], l = lr[0][x[0][c]];
        for (size_t j = 1; j < N; ++j) {
            p = p * pr[j][x[j][c]];
            l = l + lr[j][x[j][c]];
        }
        means[c] = p;
        logs[c] = l;
    }
}

// The same for any number of runs, run by run over all classes.
static void ClassProductsByRun(const SpacedClasses& classes, const SpacedRunTables& rt, double* means, double* logs) {
    const size_t nc = classes.first.size();
    for (size_t j = 0; j < classes.runLetters.size(); ++j) {
        const uint8_t* x = classes.runLetters[j].data();
        const double* pr = rt.table[j];
        const double* lr = rt.logTable[j];
        for (size_t c = 0; c < nc; ++c) {
            means[c] = j == 0 ? pr[x[c]] : means[c] * pr[x[c]];
            logs[c] = j == 0 ? lr[x[c]] : logs[c] + lr[x[c]];
        }
    }
}

// The class values of the window: each class's first word's expected count and logarithm, as
// the sum over every word takes that word's (its runs' factors multiplied, and their logarithms
// added, in run order).
static void FillSpacedClassValues(const SpacedRunTables& rt, double positions, SpacedClassValues& v) {
    const size_t nc = v.classes.first.size();
    v.means.resize(nc);
    v.logs.resize(nc);
    v.none.resize(nc);
    double* means = v.means.data();
    double* logs = v.logs.data();
    switch (v.classes.runLetters.size()) {
        case 2: ClassProducts<2>(v.classes, rt, means, logs); break;
        case 3: ClassProducts<3>(v.classes, rt, means, logs); break;
        case 4: ClassProducts<4>(v.classes, rt, means, logs); break;
        case 5: ClassProducts<5>(v.classes, rt, means, logs); break;
        case 6: ClassProducts<6>(v.classes, rt, means, logs); break;
        case 7: ClassProducts<7>(v.classes, rt, means, logs); break;
        default: ClassProductsByRun(v.classes, rt, means, logs);
    }
    // The words of a class multiply the same factors in other orders: near the smallest
    // doubles the orders could round apart, so such windows take every word.
    bool normal = true;
    const double lnPositions = std::log(positions);
    for (size_t c = 0; c < nc; ++c) {
        normal &= means[c] >= DBL_MIN;
        means[c] = positions * means[c];
        logs[c] = logs[c] + lnPositions;
    }
    v.finite = false;
    if (!normal) return;
    double* none = v.none.data();
    PoissonLogAboveZeroGivenLogsMany(means, logs, none, nc);
    bool finite = true;
    for (size_t c = 0; c < nc; ++c) finite &= std::fabs(none[c]) <= DBL_MAX;
    v.finite = finite;
}

// The row of the weights `s` takes, its window sum made when not yet made for this window.
static const SpacedClassValues::Row& SpacedClassRow(const ScoreSetup& s, uint64_t window, SpacedClassValues& v) {
    constexpr size_t kRows = 8;
    std::vector<SpacedClassValues::Row>& rows = v.rows;
    size_t at = 0;
    while (at < rows.size() && rows[at].tables != s.tables) ++at;
    if (at == rows.size()) {
        if (rows.size() == kRows) rows.erase(rows.begin());
        rows.emplace_back();
        at = rows.size() - 1;
        rows[at].tables = s.tables;
        SpacedClassWeights(v.classes, s.tables->source, rows[at].totals);
    }
    SpacedClassValues::Row& row = rows[at];
    if (window == 0 || row.window != window || row.positions != v.positions) {
        row.window = window;
        row.positions = v.positions;
        row.noneSum = LaneWeightedSum(v.none.data(), row.totals.data(), v.none.size());
    }
    return row;
}

double GeometricSumSpacedClasses(const ScoreSetup& s, const int* counts2, double positions,
                                 const Background& bkg2, ScoreScratch& t, const uint64_t* present2) {
    const SpacedRunTables& rt = *bkg2.runTables;
    SpacedClassValues& v = t.spaced;
    if (!rt.allTabled || rt.logTable.empty() || !rt.logTable[0] || s.k > kMaxClassedWeight)
        return GeometricSumTransitions(s, counts2, positions, bkg2, t, present2);
    if (v.classes.runs != *bkg2.runs) {
        BuildSpacedClasses(*bkg2.runs, v.classes);
        v.rows.clear();
        v.window = 0;
    }
    // Classes not much fewer than the words: not worth the detour.
    if (2 * v.classes.first.size() > (size_t)s.nvals) return GeometricSumTransitions(s, counts2, positions, bkg2, t, present2);
    if (rt.someZero) {
        // A run's letters of probability 0 lie on some word: with every weight above 0 the sum
        // is -inf, as the sum over every word finds it; otherwise that sum sorts it out.
        if (s.tables->above0 && s.queryNegative.empty() && present2) return -HUGE_VAL;
        return GeometricSumTransitions(s, counts2, positions, bkg2, t, present2);
    }
    if (t.window == 0 || v.window != t.window || v.positions != positions) {
        v.window = t.window;
        v.positions = positions;
        FillSpacedClassValues(rt, positions, v);
    }
    if (!v.finite) return GeometricSumTransitions(s, counts2, positions, bkg2, t, present2);
    const SpacedClassValues::Row& row = SpacedClassRow(s, t.window, v);
    // Only patched words differ from their class's ln P(X > 0): each adds its difference.
    const uint32_t* classOf = v.classes.classOf.data();
    const WeightRow& weights = s.weights;
    CollectPatched(s, counts2, present2, t);
    double change = 0.0;
    PatchedValues(s, counts2, t, [&](int l, double& mean, double& logMean, double& none) {
        const uint32_t c = classOf[l];
        mean = v.means[c];
        logMean = v.logs[c];
        none = v.none[c];
    }, [&](int l, double x) { change += (x - v.none[classOf[l]]) * (double)weights[l]; });
    return row.noneSum + change;
}
