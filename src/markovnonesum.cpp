#include "src/markovnonesum.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "common/cpufeatures.h"
#include "src/closedtail.h"
#include "src/fastlog.h"
#include "src/markovmodel.h"
#include "src/poissontail.h"

namespace {

// The series of g(m) + m/2 in m^2 is the one the closed forms of ln P(X > 0) use; with the
// linear term, the powers of m taken are these.
constexpr int kTerms = 12;
constexpr int kPower[kTerms] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22};
// B(2n) / (2n (2n)!) for 2n = 20, 22 and 24, the first term left out.
constexpr double kA20 = -1.087434349279031e-17, kA22 = 2.5040921947091955e-19, kA24 = -5.814360285755218e-21;
constexpr double kEps = 1.1102230246251565e-16;  // half a unit in the last place of 1
// Words whose expected count lies above this take their g one by one: the series converges up
// to 2 pi, and at 2 its terms fall by a factor of 9 or more each.
constexpr double kLargestSeriesMean = 2.0;

inline double Coefficient(int n) { return n == 0 ? -0.5 : n <= 9 ? closedtail::kNone[9 - n] : n == 10 ? kA20 : kA22; }

// The first coefficient the series of terms 0 .. n leaves out, and its power of m.
inline double NextCoefficient(int n) { return n + 1 < kTerms ? Coefficient(n + 1) : kA24; }
inline int NextPower(int n) { return n + 1 < kTerms ? kPower[n + 1] : 24; }

// sum over terms 0 .. n of a_j m^j, and of |a_j| m^j.
inline void Series(double m, int n, double* value, double* magnitude) {
    const double m2 = m * m;
    double v = Coefficient(0) * m, a = std::fabs(v), p = m2;
    for (int i = 1; i <= n; ++i) {
        const double term = Coefficient(i) * p;
        v += term;
        a += std::fabs(term);
        p *= m2;
    }
    *value = v;
    *magnitude = a;
}

// ln x for n positive x, four at a time where the machine has AVX2 (the same bits).
__attribute__((target("avx2"))) void LogsAvx2(const double* x, double* out, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, FastLog4(_mm256_loadu_pd(x + i)));
    for (; i < n; ++i) out[i] = FastLog(x[i]);
}

void Logs(const double* x, double* out, size_t n) {
    if (HaveAvx2()) return LogsAvx2(x, out, n);
    for (size_t i = 0; i < n; ++i) out[i] = FastLog(x[i]);
}

// The sums over all words of m^j for the powers above: paths[s] after r steps is the sum over
// the r-letter continuations from context s of the product of their transitions' j-th powers,
// all powers side by side.
struct Moments {
    const double* P4;
    const double* p;
    double positions;
    int S, d;
    double *powers, *startPowers, *paths, *next;
};

typedef double v4d __attribute__((vector_size(32)));

// Through references: a vector passed by value would take another calling convention with AVX.
inline __attribute__((always_inline)) void Load4(v4d& v, const double* at) { std::memcpy(&v, at, sizeof v); }
inline __attribute__((always_inline)) void Store4(double* at, const v4d& v) { std::memcpy(at, &v, sizeof v); }

// x^j for the powers above, into out[0 .. 11]: {x, x^2, x^4, x^6}, then {1, x^2, x^4, x^6}
// times x^8 and x^16.
inline __attribute__((always_inline)) void PowersOf(double x, double* out) {
    const double x2 = x * x, x4 = x2 * x2, x6 = x4 * x2, x8 = x4 * x4, x16 = x8 * x8;
    const v4d e = {1.0, x2, x4, x6};
    const v4d first = {x, x2, x4, x6}, second = e * x8, third = e * x16;
    Store4(out, first);
    Store4(out + 4, second);
    Store4(out + 8, third);
}

// to[0 .. 11] = sum over x < n of a[x * 12 + i] * b[x * 12 + i], added in order of x (three
// named sums: in an array they would live in memory).
inline __attribute__((always_inline)) void DotTwelve(const double* a, const double* b, int n, double* to) {
    v4d p0, p1, p2, q0, q1, q2;
    Load4(p0, a);
    Load4(p1, a + 4);
    Load4(p2, a + 8);
    Load4(q0, b);
    Load4(q1, b + 4);
    Load4(q2, b + 8);
    v4d s0 = p0 * q0, s1 = p1 * q1, s2 = p2 * q2;
    for (int x = 1; x < n; ++x) {
        const double* p = a + x * kTerms;
        const double* q = b + x * kTerms;
        Load4(p0, p);
        Load4(p1, p + 4);
        Load4(p2, p + 8);
        Load4(q0, q);
        Load4(q1, q + 4);
        Load4(q2, q + 8);
        s0 += p0 * q0;
        s1 += p1 * q1;
        s2 += p2 * q2;
    }
    Store4(to, s0);
    Store4(to + 4, s1);
    Store4(to + 8, s2);
}

inline __attribute__((always_inline)) void MomentsBody(const Moments& a, double* moment) {
    static_assert(kTerms == 12, "three vectors of four");
    const int S = a.S, contextMask = S / 4 - 1;
    for (int i = 0; i < 4 * S; ++i) PowersOf(a.P4[i], a.powers + (size_t)i * kTerms);
    for (int c = 0; c < S; ++c) PowersOf(a.positions * a.p[c], a.startPowers + (size_t)c * kTerms);
    for (int i = 0; i < S * kTerms; ++i) a.paths[i] = 1.0;
    double* from = a.paths;
    double* to = a.next;
    for (int r = 0; r < a.d; ++r) {
        for (int s = 0; s < S; ++s)
            DotTwelve(a.powers + (size_t)s * 4 * kTerms, from + (size_t)((s & contextMask) * 4) * kTerms, 4,
                      to + (size_t)s * kTerms);
        std::swap(from, to);
    }
    DotTwelve(a.startPowers, from, S, moment);
}

// The same steps in the same order in both (no contraction): the same bits.
void MomentsPlain(const Moments& a, double* moment) { MomentsBody(a, moment); }
__attribute__((target("avx2"))) void MomentsAvx2(const Moments& a, double* moment) { MomentsBody(a, moment); }

// ln P(X > 0) of n means from their logarithms (copied: the batch may overwrite them).
void AboveZero(MarkovNoneScratch& t, size_t n) {
    t.values.resize(n);
    t.next.assign(t.logs.begin(), t.logs.begin() + (long)n);
    PoissonLogAboveZeroGivenLogsMany(t.means.data(), t.next.data(), t.values.data(), n);
}

}  // namespace

void MakeMarkovWeightSums(const int* weights, int k, int order, MarkovWeightSums& w) {
    w = MarkovWeightSums();
    w.k = k;
    w.order = order;
    if (order < 1 || k < order || k > 15) return;
    const int d = k - order;
    const int64_t n = (int64_t)1 << (2 * k), S = (int64_t)1 << (2 * order), mask = 4 * S - 1;
    std::vector<int64_t> start((size_t)S, 0), trans((size_t)(4 * S), 0);
    std::unordered_map<int, int64_t> seen;
    int64_t total = 0;
    bool negative = false;
    for (int64_t l = 0; l < n; ++l) {
        const int x = weights[l];
        ++seen[x];
        negative |= x < 0;
        if (x == 0) continue;
        total += x;
        start[(size_t)(l >> (2 * d))] += x;
        for (int i = 1; i <= d; ++i) trans[(size_t)((l >> (2 * (d - i))) & mask)] += x;
    }
    int common = weights[0];
    for (const auto& e : seen)
        if (e.second > seen[common] || (e.second == seen[common] && e.first < common)) common = e.first;
    w.common = common;
    // Integer totals below 2^53: exact in doubles.
    w.total = (double)total;
    for (int64_t x : start) w.start.push_back((double)x);
    for (int64_t x : trans) w.trans.push_back((double)x);
    // The others cost a word each per window: past a sixteenth of the words the word-by-word
    // tables cost less.
    if (negative || n - seen[common] > n / 16) return;
    for (int64_t l = 0; l < n; ++l)
        if (weights[l] != common) {
            w.others.push_back((int)l);
            w.otherDelta.push_back((double)weights[l] - (double)common);
        }
    w.usable = true;
}

bool ClosedMarkovNoneSum(const MarkovModel& m, int k, double positions, const MarkovWeightSums& w,
                         MarkovNoneScratch& t, double* sum) {
    if (!w.usable || w.k != k || w.order != m.order || !(positions >= 1)) return false;
    const int S = m.S, d = k - m.order, contextMask = S / 4 - 1;
    const size_t nt = (size_t)S * 4;
    const double* P4 = m.P4.data();
    const double* p = m.p.data();
    // A word of probability 0 makes the sum -inf or NaN: the tables judge it (and the rare
    // probabilities below the normal range).
    for (size_t i = 0; i < nt; ++i)
        if (!(P4[i] >= fastlog::kMinNormal && P4[i] <= 1)) return false;
    for (int c = 0; c < S; ++c)
        if (!(p[c] >= fastlog::kMinNormal && p[c] <= 1)) return false;

    t.lnP4.resize(nt);
    t.lnp.resize((size_t)S);
    Logs(P4, t.lnP4.data(), nt);
    Logs(p, t.lnp.data(), (size_t)S);
    t.lnPositions = FastLog(positions);

    // The ln m part.
    double linear = w.total * t.lnPositions, linearSize = std::fabs(linear);
    for (int c = 0; c < S; ++c) {
        const double x = w.start[(size_t)c] * t.lnp[(size_t)c];
        linear += x;
        linearSize += std::fabs(x);
    }
    for (size_t i = 0; i < nt; ++i) {
        const double x = w.trans[i] * t.lnP4[i];
        linear += x;
        linearSize += std::fabs(x);
    }

    t.powers.resize(nt * kTerms);
    t.startPowers.resize((size_t)S * kTerms);
    t.paths.resize((size_t)S * kTerms);
    t.next.resize((size_t)S * kTerms);
    double moment[kTerms];
    Moments m4{P4, p, positions, S, d, t.powers.data(), t.startPowers.data(), t.paths.data(), t.next.data()};
    if (HaveAvx2())
        MomentsAvx2(m4, moment);
    else
        MomentsPlain(m4, moment);
    // As many terms as the largest means allow (their powers must not swamp the sum), and the
    // largest mean the terms serve to within the tolerance.
    const double budget = 1e-15 * std::fabs(linear);
    double size[kTerms];
    for (int n = 0; n < kTerms; ++n) size[n] = (n ? size[n - 1] : 0) + std::fabs(Coefficient(n)) * moment[n];
    // A moment's products and sums round d + 2 times a term, its terms' sum kTerms times.
    const double momentRounding = kEps * (4 * d + 8 + kTerms);
    int terms = kTerms - 1;
    while (terms > 1 && momentRounding * size[terms] > budget) --terms;
    const double a = std::fabs(NextCoefficient(terms));
    const int power = NextPower(terms);
    double limit = std::pow(budget / (a * moment[0]), 1.0 / (power - 1));
    if (!(limit >= 0.25)) return false;
    if (limit > kLargestSeriesMean) limit = kLargestSeriesMean;
    const double truncation = a * std::pow(limit, power - 1) * moment[0];
    double series = 0;
    for (int n = terms; n >= 0; --n) series += Coefficient(n) * moment[n];

    // The words of a mean above the limit, down the tree of prefixes: a prefix's mean times the
    // largest product of transitions its continuations can take bounds those of all its words,
    // so only the paths to such words are walked (the bound taken a little wide for rounding).
    t.largest.assign((size_t)S * (d + 1), 1.0);
    for (int r = 1; r <= d; ++r)
        for (int s = 0; s < S; ++s) {
            const double* from = &t.largest[(size_t)(r - 1) * S + (size_t)((s & contextMask) * 4)];
            const double* row = P4 + (size_t)s * 4;
            double best = 0;
            for (int x = 0; x < 4; ++x) best = std::max(best, row[x] * from[x]);
            t.largest[(size_t)r * S + (size_t)s] = best;
        }
    const double wide = limit * (1 - 1e-12);
    const size_t most = ((size_t)1 << (2 * k)) / 4;
    t.means.clear();
    t.logs.clear();
    t.logSizes.clear();
    t.stack.clear();
    const double lnPositionsSize = std::fabs(t.lnPositions);
    for (int c = 0; c < S; ++c) {
        const double mean = positions * p[c];
        if (mean * t.largest[(size_t)d * S + (size_t)c] > wide)
            t.stack.push_back({0, c, mean, t.lnPositions + t.lnp[(size_t)c],
                               lnPositionsSize + std::fabs(t.lnp[(size_t)c])});
    }
    while (!t.stack.empty()) {
        const MarkovNoneScratch::Node u = t.stack.back();
        t.stack.pop_back();
        if (u.level == d) {
            if (!(u.mean > limit)) continue;
            if (t.means.size() == most) return false;
            t.means.push_back(u.mean);
            t.logs.push_back(u.logMean);
            t.logSizes.push_back(u.logSize);
            continue;
        }
        const double* below = &t.largest[(size_t)(d - u.level - 1) * S];
        for (int x = 0; x < 4; ++x) {
            const size_t i = (size_t)u.context * 4 + (size_t)x;
            const int next = (u.context & contextMask) * 4 + x;
            const double mean = u.mean * P4[i];
            if (mean * below[next] > wide)
                t.stack.push_back({u.level + 1, next, mean, u.logMean + t.lnP4[i], u.logSize + std::fabs(t.lnP4[i])});
        }
    }
    const size_t nHeavy = t.means.size();
    // The words of another weight, after them.
    const int64_t wordMask = 4 * (int64_t)S - 1;
    for (int l : w.others) {
        const size_t c = (size_t)(l >> (2 * d));
        double mean = positions * p[c], logMean = t.lnPositions + t.lnp[c];
        double logSize = lnPositionsSize + std::fabs(t.lnp[c]);
        for (int i = 1; i <= d; ++i) {
            const size_t j = (size_t)(((int64_t)l >> (2 * (d - i))) & wordMask);
            mean *= P4[j];
            logMean += t.lnP4[j];
            logSize += std::fabs(t.lnP4[j]);
        }
        t.means.push_back(mean);
        t.logs.push_back(logMean);
        t.logSizes.push_back(logSize);
    }
    AboveZero(t, t.means.size());
    double heavy = 0, heavySize = 0;
    for (size_t i = 0; i < nHeavy; ++i) {
        double value, magnitude;
        Series(t.means[i], terms, &value, &magnitude);
        heavy += (t.values[i] - t.logs[i]) - value;
        heavySize += std::fabs(t.values[i]) + t.logSizes[i] + magnitude;
    }
    double other = 0, otherSize = 0;
    for (size_t i = 0; i < w.others.size(); ++i) {
        const double g = t.values[nHeavy + i] - t.logs[nHeavy + i];
        other += w.otherDelta[i] * g;
        otherSize += std::fabs(w.otherDelta[i]) * (std::fabs(t.values[nHeavy + i]) + t.logSizes[nHeavy + i]);
    }
    const double common = w.common * (series + heavy);
    const double total = (linear + common) + other;
    // Each logarithm within a unit in the last place, each value of ln P(X > 0) within a few, a
    // sum of n terms within n units of the sum of its terms' magnitudes.
    const double c = std::fabs(w.common);
    const double linearRounding = kEps * (double)(nt + (size_t)S + 4);
    const double wordRounding = kEps * (double)(nHeavy + w.others.size() + 8);
    const double bound = linearRounding * linearSize + c * (momentRounding * size[terms] + truncation) +
                         wordRounding * (c * heavySize + otherSize) +
                         4 * kEps * (std::fabs(linear) + std::fabs(common) + std::fabs(other));
    if (!(bound <= kClosedNoneBound * std::fabs(total))) return false;
    *sum = total;
    return true;
}
