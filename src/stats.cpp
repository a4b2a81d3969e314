#include "src/stats.h"

#include <algorithm>
#include <cmath>

#include "src/closedtail.h"
#include "src/genome.h"
#include "src/markovmodel.h"

// ln n! - (n + 1/2) ln n + n - ln sqrt(2 pi): the error of Stirling's formula.
static double StirlingErrorSmall(double n) {
    int sign = 0;
    return lgamma_r(n + 1.0, &sign) - (n + 0.5) * std::log(n) + n - 0.918938533204672741780;
}

static double StirlingError(double n) {
    if (n <= 15.0) {
        static const struct Table {
            double v[16];
            Table() {
                for (int i = 1; i < 16; ++i) v[i] = StirlingErrorSmall(i);
            }
        } table;
        const int i = (int)n;
        return (double)i == n ? table.v[i] : StirlingErrorSmall(n);
    }
    const double nn = n * n;
    const double s0 = 1.0 / 12, s1 = 1.0 / 360, s2 = 1.0 / 1260, s3 = 1.0 / 1680, s4 = 1.0 / 1188;
    if (n > 500) return (s0 - s1 / nn) / n;
    if (n > 80) return (s0 - (s1 - s2 / nn) / nn) / n;
    if (n > 35) return (s0 - (s1 - (s2 - s3 / nn) / nn) / nn) / n;
    return (s0 - (s1 - (s2 - (s3 - s4 / nn) / nn) / nn) / nn) / n;
}

// x ln(x / m) + m - x without the cancellation of its terms when x is near m.
static double DevianceTerm(double x, double m) {
    if (std::fabs(x - m) < 0.1 * (x + m)) {
        const double v = (x - m) / (x + m);
        double s = (x - m) * v, ej = 2 * x * v;
        for (int j = 1; j < 1000; ++j) {
            ej *= v * v;
            const double s1 = s + ej / (2 * j + 1);
            if (s1 == s) return s1;
            s = s1;
        }
        return s;
    }
    return x * std::log(x / m) + m - x;
}

// ln P(X = j) for X Poisson with mean m > 0, accurate where both are large.
static double LogPoissonTerm(double j, double m) {
    if (j == 0) return -m;
    if (m <= 1.0 && j <= 15.0 && (double)(int)j == j) {
        // j ln m - m - ln j!: every term is at most 0 here, so nothing cancels.
        static const struct Table {
            double v[16];
            Table() {
                double f = 1.0;  // exact up to 15!
                for (int i = 0; i < 16; ++i) {
                    if (i > 0) f *= i;
                    v[i] = std::log(f);
                }
            }
        } logFactorial;
        return j * std::log(m) - m - logFactorial.v[(int)j];
    }
    return -StirlingError(j) - DevianceTerm(j, m) - 0.5 * std::log(2 * M_PI * j);
}

// P(X <= x) for means whose exp() overflows: the terms are taken relative to the largest one.
static double PoissonCdfLogSpace(int x, double mean) {
    if (x < 0) return 0.0;
    long long top = (long long)std::floor(mean);
    if (top > x) top = x;
    const double logTop = LogPoissonTerm((double)top, mean);
    double sum = 1.0;
    double r = 1.0;
    for (long long j = top; j > 0; --j) {  // terms below the largest
        r *= (double)j / mean;
        sum += r;
        if (r < sum * 1e-18) break;
    }
    r = 1.0;
    for (long long j = top + 1; j <= x; ++j) {  // terms above it, up to x
        r *= mean / (double)j;
        sum += r;
        if (r < sum * 1e-18) break;
    }
    return std::min(1.0, std::exp(logTop + std::log(sum)));
}

double PoissonDistribution(int x, double mean) {
    if (mean > kExpOverflowMean) return std::isinf(mean) ? 0.0 : PoissonCdfLogSpace(x, mean);
    if (x == 0) return PoissonNone(mean);
    double sum = 0.0;
    double term = 1.0;
    const double amean = std::fabs(mean);
    for (long long j = 0; j <= x; ++j) {
        if (j > 0) term = term * (mean / (double)j);
        sum = sum + term;
        // Past the mode every later term is no larger than this one: once adding or removing
        // it leaves the sum unchanged, no later term can change it, so the result is final.
        if ((double)j > amean && (sum + term == sum) && (sum - term == sum)) break;
        if (std::isnan(sum)) break;
    }
    return sum / FastExp(mean);
}

double PoissonBelow(int cmin, double mean) {
    // Every negative bound sums no term: -1 stands for all of them without overflowing.
    return PoissonDistribution(cmin <= 0 ? -1 : cmin - 1, mean);
}

double PoissonMin(int c, double mean1, double mean2) {
    if (c <= 0) return 1.0;
    return (1.0 - PoissonDistribution(c - 1, mean1)) * (1.0 - PoissonDistribution(c - 1, mean2));
}

double Factorial(int n) {
    if (n < 0) return 0.0;
    double f = 1.0;
    for (long long i = 1; i <= n; ++i) {
        f = f * (double)i;
        if (std::isinf(f)) break;  // stays infinite
    }
    return f;
}

double PoissonLogExceedance(int cmin, double mean) {
    // The most common counts, in closed form, on the direct-tail side.
    if (mean > 0.0 && mean < kClosedTailMean) {
        if (cmin == 0) return LogAboveZero(mean);
        if (cmin == 1) return LogAboveOne(mean);
        if (cmin == 2) return LogAboveTwo(mean);
    }
    // Below mean 1.6, P(X <= 1) is at least 0.52: no need to compute it to know the side.
    if (!(cmin == 1 && mean > 0.0 && mean < 1.6)) {
        const double below = PoissonDistribution(cmin, mean);
        if (!(mean > 0.0 && below > 0.5)) return std::log(1.0 - below);
    }
    // Upper tail summed from its first (largest) term; the ratios m/(j+1) stay below 1 here.
    const double first = (double)cmin + 1.0;
    const double logFirst = LogPoissonTerm(first, mean);
    double sum = 1.0, r = 1.0;
    for (double j = first + 1.0; j < first + 1e8; j += 1.0) {
        r *= mean / j;
        sum += r;
        if (r < sum * 1e-18) break;
    }
    return logFirst + std::log(sum);
}

double ComputeWordProbIID(int64_t word, const double* bkg, int k) {
    // Word indices are never negative: unsigned digits are the same and cheaper.
    uint64_t w = (uint64_t)word;
    double prob = 1.0;
    for (int i = 0; i < k; ++i) {
        prob = prob * bkg[w & 3];
        w >>= 2;
    }
    return prob;
}

double ComputeWordProbGivenPrefix(long prefix, long suffix, Genome* bkg, int k, int mo) {
    const int d = k - mo;
    if (d <= 0) return 1.0;
    double prob = 1.0;
    long pre = prefix;
    long jcopy = suffix;
    const long ctxMod = 1L << (2 * (mo - 1));
    const long frameMod = 1L << (2 * (d - 1));
    for (int i = 0; i < d; ++i) {
        const long jcopyfirst = jcopy >> (2 * (d - 1));
        const long suf = (pre % ctxMod) * 4 + jcopyfirst;
        prob = prob * bkg->P[pre][suf];
        jcopy = (jcopy % frameMod) * 4;
        pre = suf;
    }
    return prob;
}

double ComputeWordProb(long word, Genome* bkg, int k, int mo) {
    const int d = k > mo ? k - mo : 0;  // a word no longer than the order is its own prefix
    const long prefix = word >> (2 * d);
    const long suffix = word % (1L << (2 * d));
    return ComputeWordProbGivenPrefix(prefix, suffix, bkg, k, mo) * bkg->p[prefix];
}

double ComputeWordProbMarkov(int64_t word, const MarkovModel& bkg, int k) {
    const int mo = bkg.order;
    const int d = k - mo;
    const int64_t prefix = word >> (2 * d);
    double prob = 1.0;
    int64_t pre = prefix;
    const int64_t ctxMod = (int64_t)1 << (2 * (mo - 1));
    for (int i = d - 1; i >= 0; --i) {
        const int64_t letter = (word >> (2 * i)) & 3;
        prob = prob * bkg.P4[pre * 4 + letter];
        pre = (pre % ctxMod) * 4 + letter;
    }
    return prob * bkg.p[prefix];
}
