#include "src/windowscore.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "src/markovmodel.h"
#include "src/stats.h"

double WordProb(const Background& bkg, int64_t word, int k) {
    return bkg.model ? ComputeWordProbMarkov(word, *bkg.model, k)
                     : ComputeWordProbIID(word, bkg.letters, k);
}

void PrepareScoreSetup(ScoreSetup& s) {
    s.nvals = (int)std::pow(4.0, s.k);
    s.queryWords.clear();
    for (int l = 0; l < s.nvals; ++l)
        if (s.counts1[l] >= 1) s.queryWords.push_back(l);
    s.nwords = 0;
    if (s.weights)
        for (int l = 0; l < s.nvals; ++l) s.nwords += s.weights[l];
}

void FillWordProbTable(const Background& bkg, int k, std::vector<double>& probs) {
    const size_t n = (size_t)1 << (2 * k);
    probs.resize(n);
    if (bkg.model == nullptr) {
        // After j factors the product depends on the last j letters only; level j is made from
        // level j-1 in place, from the top down, extending each product by the letter in front.
        probs[0] = 1.0;
        for (int j = 1; j <= k; ++j) {
            const int shift = 2 * (j - 1);
            const size_t m = (size_t)1 << (2 * j), lowMask = ((size_t)1 << shift) - 1;
            for (size_t x = m; x-- > 0;) probs[x] = probs[x & lowMask] * bkg.letters[x >> shift];
        }
        return;
    }
    // Markov: transitions multiplied in word order from 1.0; after i of them the product
    // depends on the first order + i letters. The stationary probability comes last.
    const MarkovModel& m = *bkg.model;
    const int d = k - m.order;
    const size_t S = (size_t)m.S;
    std::fill(probs.begin(), probs.begin() + S, 1.0);
    for (int i = 1; i <= d; ++i) {
        // Word x extends word x >> 2, so the top-down order reads every source before its slot
        // is overwritten.
        const size_t n1 = S << (2 * i);
        for (size_t x = n1; x-- > 0;) {
            const size_t y = x >> 2;
            probs[x] = probs[y] * m.P4[(y & (S - 1)) * 4 + (x & 3)];
        }
    }
    for (size_t l = 0; l < n; ++l) probs[l] = probs[l] * m.p[l >> (2 * d)];
}

static void Warn(std::string& err, const ScoreSetup& s, int cmin, int64_t l, double mean2,
                 double v) {
    char buf[256];
    if (s.combiner == Combiner::WholeProfile) {
        const double mean1 = (double)(s.len1 - s.k + 1) * WordProb(s.bkg1, l, s.k);
        snprintf(buf, sizeof buf, "Warning: (1-poissonmin)/nvals for cmin=%d mean1=%g mean2=%g is ",
                 cmin, mean1, mean2);
    } else {
        snprintf(buf, sizeof buf, "Warning: (1-poissonmin)/nvals for cmin=%d mean2=%g is ", cmin,
                 mean2);
    }
    err += buf;
    snprintf(buf, sizeof buf, "%g\n", v);
    err += buf;
}

// The value word l adds, and the warning it writes, with its expected window count mean2.
static inline double WordTerm(const ScoreSetup& s, int64_t l, int cmin, double mean2,
                              std::string& err) {
    double v = PoissonDistribution(cmin - 1, mean2);
    switch (s.combiner) {
        case Combiner::WholeProfile:
            if (v < 0) {
                Warn(err, s, cmin, l, mean2, v);
                v = 0;
            }
            return v;
        case Combiner::Arithmetic:
            if (v < 0) {
                Warn(err, s, cmin, l, mean2, v);
                v = 0;
            }
            return (double)s.weights[l] * v;
        case Combiner::Geometric:
            if (v < 0) Warn(err, s, cmin, l, mean2, v);
            return PoissonLogExceedance(cmin, mean2) * (double)s.weights[l];
    }
    return 0;
}

static inline double Finish(const ScoreSetup& s, double sum) {
    switch (s.combiner) {
        case Combiner::WholeProfile: return sum / s.nvals;
        case Combiner::Arithmetic: return sum / (double)s.nwords;
        case Combiner::Geometric: return 1 - std::exp(sum / (double)s.nwords);
    }
    return 0;
}

// Under letter backgrounds the 4^k word probabilities take only a few hundred distinct values
// (one per letter composition and multiplication order), so the value of the many words with
// cmin 0, a function of the probability alone, is computed once per distinct probability.
static double GeometricLetterSum(const ScoreSetup& s, const int* counts2, double positions,
                                 ScoreScratch& t) {
    const size_t slots = 2048, mask = slots - 1, full = slots * 3 / 4;
    // Probabilities are finite, so an all-ones key (a NaN) marks an empty slot.
    t.cache.assign(slots, ScoreScratch::Slot{~0ull, 0.0});
    size_t used = 0;
    double sum = 0.0;
    for (int l = 0; l < s.nvals; ++l) {
        const double prob = t.probs[l];
        const int cmin = s.counts1[l] < counts2[l] ? s.counts1[l] : counts2[l];
        double v;
        if (cmin == 0 && used < full) {
            uint64_t key;
            memcpy(&key, &prob, sizeof key);
            size_t h = (size_t)((key * 0x9E3779B97F4A7C15ull) >> 40) & mask;
            while (t.cache[h].key != key && t.cache[h].key != ~0ull) h = (h + 1) & mask;
            if (t.cache[h].key != key) {
                t.cache[h] = {key, PoissonLogExceedance(0, prob * positions)};
                ++used;
            }
            v = t.cache[h].value;
        } else {
            v = PoissonLogExceedance(cmin, prob * positions);
        }
        sum += v * (double)s.weights[l];
    }
    return sum;
}

double ScoreWindow(const ScoreSetup& s, const int* counts2, int len2, const Background& bkg2,
                   bool nonNegative, ScoreScratch& scratch, std::string& err) {
    std::vector<double>& probs = scratch.probs;
    const double positions = (double)(len2 - s.k + 1);
    double sum = 0.0;
    if (!nonNegative) {
        for (int l = 0; l < s.nvals; ++l) {
            const double mean2 = positions * WordProb(bkg2, l, s.k);
            const int cmin = s.counts1[l] < counts2[l] ? s.counts1[l] : counts2[l];
            sum += WordTerm(s, l, cmin, mean2, err);
        }
        return Finish(s, sum);
    }
    if (s.combiner == Combiner::Geometric) {
        // Every word adds to the sum; no warning can arise (no value is negative).
        FillWordProbTable(bkg2, s.k, probs);
        if (bkg2.model == nullptr) return Finish(s, GeometricLetterSum(s, counts2, positions, scratch));
        for (int l = 0; l < s.nvals; ++l) {
            const double mean2 = probs[l] * positions;
            const int cmin = s.counts1[l] < counts2[l] ? s.counts1[l] : counts2[l];
            sum += PoissonLogExceedance(cmin, mean2) * (double)s.weights[l];
        }
        return Finish(s, sum);
    }
    // Words with cmin below 1 add exactly 0.0: visit only words both sides hold.
    for (int l : s.queryWords) {
        const int c2 = counts2[l];
        if (c2 < 1) continue;
        const int cmin = s.counts1[l] < c2 ? s.counts1[l] : c2;
        const double mean2 = positions * WordProb(bkg2, l, s.k);
        sum += WordTerm(s, l, cmin, mean2, err);
    }
    return Finish(s, sum);
}
