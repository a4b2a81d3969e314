#include "src/markovnonesum.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "common/cpufeatures.h"
#include "common/growto.h"
#include "src/closedtail.h"
#include "src/fastlog.h"
#include "src/markovmodel.h"
#include "src/markovmoments.h"
#include "src/poissontail.h"

namespace {

constexpr int kTerms = kMomentTerms;
// B(2n) / (2n (2n)!) for 2n = 20, 22 and 24, the first term left out.
constexpr double kA20 = -1.087434349279031e-17, kA22 = 2.5040921947091955e-19, kA24 = -5.814360285755218e-21;
constexpr double kEps = 1.1102230246251565e-16;  // half a unit in the last place of 1
// Words whose expected count lies above this take their g one by one: the series converges up
// to 2 pi, and at 2 its terms fall by a factor of 9 or more each.
constexpr double kLargestSeriesMean = 2.0;
static_assert(kLargestSeriesMean == 2.0, "SeriesOf takes the limit's powers as powers of 2");

// The series' coefficient of m^kMomentPower[n]: -1/2, then those the closed forms of
// ln P(X > 0) use, then two more.
inline double Coefficient(int n) {
    return n == 0 ? -0.5 : n <= 9 ? closedtail::kNone[9 - n] : n == 10 ? kA20 : kA22;
}

// The first coefficient the series of terms 0 .. n leaves out, and its power of m.
inline double NextCoefficient(int n) { return n + 1 < kTerms ? Coefficient(n + 1) : kA24; }
inline int NextPower(int n) { return n + 1 < kTerms ? kMomentPower[n + 1] : 24; }

// The sum over terms 0 .. n of a_j m^j, and of |a_j| m^j.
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

// ln x for n positive normal x, four at a time where the machine has AVX2 (the same bits).
__attribute__((target("avx2"))) void LogsAvx2(const double* x, double* out, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, FastLog4(_mm256_loadu_pd(x + i)));
    for (; i < n; ++i) out[i] = FastLog(x[i]);
}

void Logs(const double* x, double* out, size_t n) {
    if (HaveAvx2()) return LogsAvx2(x, out, n);
    for (size_t i = 0; i < n; ++i) out[i] = FastLog(x[i]);
}

// Whether every v[0 .. n-1] lies in [kMinNormal, 1] (NaN does not), without a branch on each.
bool NormalProbabilities(const double* v, size_t n) {
    bool in = true;
    for (size_t i = 0; i < n; ++i) in &= (v[i] >= fastlog::kMinNormal) & (v[i] <= 1);
    return in;
}

// Rounding bounds are taken to first order, in units of kEps: a product or a sum within one
// of its result, a logarithm within two (a unit in the last place).

// The ln m part: the weight total times ln(positions), the contexts' and the transitions'
// logarithms times their weights. Adds its rounding bound to *error.
double LinearPart(const MarkovWeightSums& w, const MarkovNoneScratch& t, double* error) {
    double linear = w.total * t.lnPositions, e = 3 * std::fabs(linear);
    auto add = [&](double x) {
        linear += x;
        e += 3 * std::fabs(x) + std::fabs(linear);
    };
    for (size_t c = 0; c < w.start.size(); ++c) add(w.start[c] * t.lnp[c]);
    for (size_t i = 0; i < w.trans.size(); ++i) add(w.trans[i] * t.lnP4[i]);
    *error += e;
    return linear;
}

// The series over every word, cut to as many terms as the largest means allow (their powers
// must not swamp the sum) and serving words of a mean up to `limit`.
struct SeriesPart {
    int terms = 0;
    double limit = 0, value = 0;
    double error = 0;  // rounding and truncation, absolute
};

// False when no limit of at least 1/4 keeps rounding and truncation within `budget`.
bool SeriesOf(const double* moment, int d, double budget, SeriesPart& s) {
    // m^j rounds about j + 1 times in each of its d + 1 factors, a level of the paths 4 times;
    // then the terms' sum.
    double rounding[kTerms];
    for (int n = 0; n < kTerms; ++n)
        rounding[n] = (n ? rounding[n - 1] : 0) + kEps * ((d + 2) * (kMomentPower[n] + 1) + 4 * d + 4 + kTerms) *
                                                      std::fabs(Coefficient(n)) * moment[n];
    s.terms = kTerms - 1;
    while (s.terms > 1 && rounding[s.terms] > budget) --s.terms;
    // A word of mean m <= limit leaves out at most |a| m^power <= |a| limit^(power - 1) m.
    const double a = std::fabs(NextCoefficient(s.terms));
    const int power = NextPower(s.terms);
    // Past 2^power the root lies above 2^(power / (power - 1)), a few percent above the
    // largest limit, whatever pow rounds: the common case takes no root.
    const double x = budget / (a * moment[0]);
    s.limit = x >= std::ldexp(1.0, power) ? kLargestSeriesMean
                                          : std::min(kLargestSeriesMean, std::pow(x, 1.0 / (power - 1)));
    if (!(s.limit >= 0.25)) return false;
    s.value = 0;
    for (int n = s.terms; n >= 0; --n) s.value += Coefficient(n) * moment[n];
    // pow of 2 to a whole power is exact, as ldexp is.
    const double limitPower =
        s.limit == kLargestSeriesMean ? std::ldexp(1.0, power - 1) : std::pow(s.limit, power - 1);
    s.error = rounding[s.terms] + a * limitPower * moment[0];
    return true;
}

// Appends to t.means, t.logs and t.logSizes the words of a mean above `limit`, found down the
// tree of prefixes: a prefix's mean times the largest product of transitions its continuations
// can take bounds those of all its words, so only the paths to such words are walked (the
// bound taken a little wide for rounding). False past `most` words.
bool LargeWords(const MarkovModel& m, int d, double positions, double limit, size_t most, MarkovNoneScratch& t) {
    const int S = m.S, contextMask = S / 4 - 1;
    const double* P4 = m.P4.data();
    GrowTo(t.largest, (size_t)S * (d + 1));
    std::fill(t.largest.begin(), t.largest.begin() + S, 1.0);  // the continuations of no letter
    for (int r = 1; r <= d; ++r)
        for (int s = 0; s < S; ++s) {
            const double* from = &t.largest[(size_t)(r - 1) * S + (size_t)((s & contextMask) * 4)];
            const double* row = P4 + (size_t)s * 4;
            // Products of transitions checked to lie in [kMinNormal, 1]: no NaN, and the largest
            // in pairs is the largest in a chain (a > b ? a : b, one instruction, no branch).
            auto larger = [](double a, double b) { return a > b ? a : b; };
            const double best = larger(larger(row[0] * from[0], row[1] * from[1]),
                                       larger(row[2] * from[2], row[3] * from[3]));
            t.largest[(size_t)r * S + (size_t)s] = best;
        }
    const double wide = limit * (1 - 1e-12);
    const double lnPositionsSize = std::fabs(t.lnPositions);
    t.stack.clear();
    for (int c = 0; c < S; ++c) {
        const double mean = positions * m.p[(size_t)c];
        if (mean * t.largest[(size_t)d * S + (size_t)c] > wide)
            t.stack.push_back({0, c, mean, t.lnPositions + t.lnp[(size_t)c], lnPositionsSize + std::fabs(t.lnp[(size_t)c])});
    }
    size_t found = 0;
    while (!t.stack.empty()) {
        const MarkovNoneScratch::Node u = t.stack.back();
        t.stack.pop_back();
        if (u.level == d) {
            if (!(u.mean > limit)) continue;
            if (++found > most) return false;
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
    return true;
}

// Appends the words of another weight than the common one, as LargeWords appends its words.
void OtherWords(const MarkovModel& m, int d, double positions, const MarkovWeightSums& w, MarkovNoneScratch& t) {
    const int64_t mask = 4 * (int64_t)m.S - 1;
    const double lnPositionsSize = std::fabs(t.lnPositions);
    for (int l : w.others) {
        const size_t c = (size_t)(l >> (2 * d));
        double mean = positions * m.p[c], logMean = t.lnPositions + t.lnp[c];
        double logSize = lnPositionsSize + std::fabs(t.lnp[c]);
        for (int i = 1; i <= d; ++i) {
            const size_t j = (size_t)(((int64_t)l >> (2 * (d - i))) & mask);
            mean *= m.P4[j];
            logMean += t.lnP4[j];
            logSize += std::fabs(t.lnP4[j]);
        }
        t.means.push_back(mean);
        t.logs.push_back(logMean);
        t.logSizes.push_back(logSize);
    }
}

}  // namespace

void MakeMarkovWeightSums(const WeightRow& weights, int k, int order, MarkovWeightSums& w) {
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
    // tables cost less; so they do where a word takes one transition (order 5 at words of 6),
    // the powered matrices as many entries as there are words.
    if (negative || n - seen[common] > n / 16 || d < 2) return;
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
    const int S = m.S, d = k - m.order;
    const size_t nt = (size_t)S * 4;
    // A word of probability 0 makes the sum -inf or NaN: the tables judge it (and the rare
    // probabilities below the normal range).
    if (!NormalProbabilities(m.P4.data(), nt) || !NormalProbabilities(m.p.data(), (size_t)S)) return false;
    t.lnP4.resize(nt);
    t.lnp.resize((size_t)S);
    Logs(m.P4.data(), t.lnP4.data(), nt);
    Logs(m.p.data(), t.lnp.data(), (size_t)S);
    t.lnPositions = FastLog(positions);

    double error = 0;  // in units of kEps
    const double linear = LinearPart(w, t, &error);
    // The words of the common weight take the series (none when that weight is 0), each part
    // within a fifth of the bound of the sum, taken roughly with the series' first two terms.
    SeriesPart series;
    t.means.clear();
    t.logs.clear();
    t.logSizes.clear();
    if (w.common != 0) {
        double moment[kTerms];
        MarkovMoments(m, k, positions, t.moments, moment);
        const double rough = linear + w.common * (Coefficient(0) * moment[0] + Coefficient(1) * moment[1]);
        if (!SeriesOf(moment, d, 0.2 * kClosedNoneBound * std::fabs(rough), series)) return false;
        if (!LargeWords(m, d, positions, series.limit, ((size_t)1 << (2 * k)) / 16, t))
            return false;
    }
    const size_t large = t.means.size();
    OtherWords(m, d, positions, w, t);
    // ln P(X > 0) of these words (their logarithms copied: the batch may overwrite them).
    GrowTo(t.values, t.means.size());
    t.batchLogs.assign(t.logs.begin(), t.logs.end());
    PoissonLogAboveZeroGivenLogsMany(t.means.data(), t.batchLogs.data(), t.values.data(), t.means.size());

    // g = ln P(X > 0) - ln m, within eight units of the first and d + 2 of the parts of the
    // second; the series within two a term.
    double largeSum = 0, largeError = 0;
    for (size_t i = 0; i < large; ++i) {
        double value, magnitude;
        Series(t.means[i], series.terms, &value, &magnitude);
        largeSum += (t.values[i] - t.logs[i]) - value;
        largeError += 8 * std::fabs(t.values[i]) + (d + 2) * t.logSizes[i] + 2 * (series.terms + 2) * magnitude +
                      std::fabs(largeSum);
    }
    double other = 0;
    for (size_t i = 0; i < w.others.size(); ++i) {
        const double f = t.values[large + i], g = f - t.logs[large + i];
        other += w.otherDelta[i] * g;
        error += std::fabs(w.otherDelta[i]) * (8 * std::fabs(f) + (d + 2) * t.logSizes[large + i]) + std::fabs(other);
    }
    const double common = w.common * (series.value + largeSum);
    const double total = (linear + common) + other;
    const double c = std::fabs(w.common);
    error += c * largeError + 4 * (std::fabs(linear) + std::fabs(common) + std::fabs(other));
    const double bound = kEps * error + c * series.error;
    if (!(bound <= kClosedNoneBound * std::fabs(total))) return false;
    *sum = total;
    return true;
}
