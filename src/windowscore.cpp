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
    s.queryPresent.assign((size_t)(s.nvals + 63) / 64, 0);
    for (int l = 0; l < s.nvals; ++l)
        if (s.counts1[l] >= 1) {
            s.queryWords.push_back(l);
            s.queryPresent[(size_t)l / 64] |= uint64_t(1) << (l % 64);
        }
    s.nwords = 0;
    if (s.weights)
        for (int l = 0; l < s.nvals; ++l) s.nwords += s.weights[l];
}

void FillWordProbTable(const Background& bkg, int k, std::vector<double>& probs) {
    const size_t n = (size_t)1 << (2 * k);
    probs.resize(n);
    double* t = probs.data();
    if (bkg.model == nullptr) {
        // After j factors the product depends on the last j letters only: extend it by the
        // next letter towards the front of the word (the high digit). Built in place,
        // downwards, so that every entry read still holds the previous level.
        t[0] = 1.0;
        for (int j = 1; j <= k; ++j) {
            const int shift = 2 * (j - 1);
            const size_t low = (size_t)1 << shift;
            for (size_t x = 4 * low; x-- > 0;) t[x] = t[x & (low - 1)] * bkg.letters[x >> shift];
        }
        return;
    }
    // Markov: transitions multiplied in word order from 1.0; after i of them the product
    // depends on the first order + i letters. The stationary probability comes last.
    const MarkovModel& m = *bkg.model;
    const int d = k - m.order;
    const size_t S = (size_t)m.S;
    for (size_t x = 0; x < S; ++x) t[x] = 1.0;
    for (int i = 1; i <= d; ++i) {
        const size_t n1 = S << (2 * i);
        for (size_t x = n1; x-- > 0;) {
            const size_t y = x >> 2;
            t[x] = t[y] * m.P4[(y & (S - 1)) * 4 + (x & 3)];
        }
    }
    for (size_t l = 0; l < n; ++l) t[l] = t[l] * m.p[l >> (2 * d)];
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

namespace {

// Letter-mode word probabilities for scattered words. The word-by-word product multiplies the
// letter frequencies from the last letter to the first, so its first `depth` factors depend on
// the last `depth` letters only: they come from a table, the rest are multiplied on in the
// same order, and every result keeps the word-by-word bits.
struct LetterTail {
    static constexpr int kMaxDepth = 4;
    double tail[1 << (2 * kMaxDepth)];
    const double* letters = nullptr;
    int depth = 0, k = 0;
};

void PrepareLetterTail(LetterTail& t, const double* letters, int k) {
    t.letters = letters;
    t.k = k;
    t.depth = k < LetterTail::kMaxDepth ? k : LetterTail::kMaxDepth;
    t.tail[0] = 1.0;
    for (int j = 1; j <= t.depth; ++j) {
        // Entries for j letters from those for j - 1: the new letter is the next one towards
        // the front of the word, so it is the high digit. Built downwards in place.
        const int shift = 2 * (j - 1), low = 1 << shift;
        for (int x = 4 * low - 1; x >= 0; --x) t.tail[x] = t.tail[x & (low - 1)] * letters[x >> shift];
    }
}

inline double LetterTailProb(const LetterTail& t, int64_t word) {
    double prob = t.tail[word & ((1 << (2 * t.depth)) - 1)];
    word >>= 2 * t.depth;
    for (int i = t.depth; i < t.k; ++i) {
        prob = prob * t.letters[word & 3];
        word >>= 2;
    }
    return prob;
}

// Values of a pure function of a window's expected count for one cmin, remembered by the
// bits of the count. The words of a window share few distinct expected counts (letter
// products repeat, Markov paths too), so most words find their value here; a remembered
// value is the function's value, bit for bit. An all-ones key (a NaN no computation yields)
// marks an empty slot.
struct MeanMemo {
    static constexpr size_t kSlots = 512;
    uint64_t key[kSlots];
    double value[kSlots];

    MeanMemo() { std::memset(key, 0xff, sizeof key); }

    template <class F>
    inline double Get(double mean, F f) {
        uint64_t bits;
        std::memcpy(&bits, &mean, sizeof bits);
        if (bits == ~uint64_t(0)) return f(mean);
        const size_t slot = (size_t)((bits * 0x9E3779B97F4A7C15ull) >> 55);  // 9 bits
        if (key[slot] == bits) return value[slot];
        const double v = f(mean);
        key[slot] = bits;
        value[slot] = v;
        return v;
    }
};

// Calls visit(l) for every word l, in increasing order, with a query count and a window
// count of at least 1.
template <class Visit>
inline void ForSharedWords(const ScoreSetup& s, const int* counts2, const uint64_t* present2, Visit visit) {
    if (present2) {
        for (size_t b = 0; b < s.queryPresent.size(); ++b) {
            uint64_t m = s.queryPresent[b] & present2[b];
            while (m) {
                visit((int)(b * 64 + (size_t)__builtin_ctzll(m)));
                m &= m - 1;
            }
        }
        return;
    }
    for (int l : s.queryWords)
        if (counts2[l] >= 1) visit(l);
}

}  // namespace

double ScoreWindow(const ScoreSetup& s, const int* counts2, int len2, const Background& bkg2,
                   bool nonNegative, std::vector<double>& probs, std::string& err,
                   const uint64_t* present2) {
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
    // From here on no value is negative, so no warning can arise. The most common cmin (0
    // for every word, 1 for the words both sides hold) has its values remembered.
    if (s.combiner == Combiner::Geometric) {
        MeanMemo zero, one;
        FillWordProbTable(bkg2, s.k, probs);
        for (int l = 0; l < s.nvals; ++l) {
            const double mean2 = probs[l] * positions;
            const int cmin = s.counts1[l] < counts2[l] ? s.counts1[l] : counts2[l];
            double v;
            if (cmin == 0)
                v = zero.Get(mean2, [](double m) { return PoissonLogExceedance(0, m); });
            else if (cmin == 1)
                v = one.Get(mean2, [](double m) { return PoissonLogExceedance(1, m); });
            else
                v = PoissonLogExceedance(cmin, mean2);
            sum += v * (double)s.weights[l];
        }
        return Finish(s, sum);
    }
    // Words with cmin below 1 add exactly 0.0: visit only words both sides hold.
    MeanMemo one;
    const bool weighted = s.combiner == Combiner::Arithmetic;
    auto term = [&](int l, double mean2) {
        const int c2 = counts2[l];
        const int cmin = s.counts1[l] < c2 ? s.counts1[l] : c2;
        const double v = cmin == 1 ? one.Get(mean2, PoissonNone)
                                   : PoissonDistribution(cmin - 1, mean2);
        sum += weighted ? (double)s.weights[l] * v : v;
    };
    if (bkg2.model) {
        ForSharedWords(s, counts2, present2, [&](int l) { term(l, positions * WordProb(bkg2, l, s.k)); });
        return Finish(s, sum);
    }
    LetterTail tail;
    PrepareLetterTail(tail, bkg2.letters, s.k);
    ForSharedWords(s, counts2, present2, [&](int l) { term(l, positions * LetterTailProb(tail, l)); });
    return Finish(s, sum);
}
