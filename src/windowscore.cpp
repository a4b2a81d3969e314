#include "src/windowscore.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/cpufeatures.h"
#include "src/lanesum.h"
#include "src/markovmodel.h"
#include "src/poissontail.h"
#include "src/stats.h"
#include "src/transitionlog.h"

double WordProb(const Background& bkg, int64_t word, int k) {
    return bkg.model ? ComputeWordProbMarkov(word, *bkg.model, k)
                     : ComputeWordProbIID(word, bkg.letters, k);
}

// Which of the sixteen counts at c lie above `bound` (in every lane): their masks, packed to
// bytes, make sixteen bits.
static inline uint64_t Above16(const int* c, __m128i bound) {
    const __m128i* v = (const __m128i*)c;
    const __m128i a = _mm_packs_epi32(_mm_cmpgt_epi32(_mm_loadu_si128(v), bound),
                                      _mm_cmpgt_epi32(_mm_loadu_si128(v + 1), bound));
    const __m128i b = _mm_packs_epi32(_mm_cmpgt_epi32(_mm_loadu_si128(v + 2), bound),
                                      _mm_cmpgt_epi32(_mm_loadu_si128(v + 3), bound));
    return (uint64_t)(unsigned)_mm_movemask_epi8(_mm_packs_epi16(a, b));
}

// Sets bit l % 64 of bits[l / 64] (zeroed beforehand) for every count above `bound`.
static void MarkCountsAbove(const int* counts, int n, int bound, uint64_t* bits) {
    const __m128i b = _mm_set1_epi32(bound);
    int l = 0;
    for (; l + 16 <= n; l += 16) bits[(size_t)l / 64] |= Above16(counts + l, b) << (l % 64);
    for (; l < n; ++l)
        if (counts[l] > bound) bits[(size_t)l / 64] |= uint64_t(1) << (l % 64);
}

bool PresentWords(const int* counts, int n, std::vector<uint64_t>& bits) {
    bits.assign((size_t)(n + 63) / 64, 0);
    const __m128i zero = _mm_setzero_si128();
    __m128i any = zero;  // sign bits of every count seen
    int l = 0;
    // The bits and the sign test in one pass: this runs for every window.
    for (; l + 16 <= n; l += 16) {
        const __m128i* c = (const __m128i*)(counts + l);
        bits[(size_t)l / 64] |= Above16(counts + l, zero) << (l % 64);
        any = _mm_or_si128(_mm_or_si128(any, _mm_or_si128(_mm_loadu_si128(c), _mm_loadu_si128(c + 1))),
                           _mm_or_si128(_mm_loadu_si128(c + 2), _mm_loadu_si128(c + 3)));
    }
    bool negative = _mm_movemask_ps(_mm_castsi128_ps(any)) != 0;
    for (; l < n; ++l) {
        if (counts[l] >= 1) bits[(size_t)l / 64] |= uint64_t(1) << (l % 64);
        negative |= counts[l] < 0;
    }
    return negative;
}

// The weight tables of s.weights, the same copy as the last setup's when its weights are the
// same.
static std::shared_ptr<const WeightTables> SharedWeightTables(const ScoreSetup& s) {
    static std::mutex lock;
    static std::shared_ptr<const WeightTables> last;
    const bool geometric = s.combiner == Combiner::Geometric;
    const size_t n = (size_t)s.nvals;
    std::lock_guard<std::mutex> hold(lock);
    if (last && s.weights && last->k == s.k && last->geometric == geometric && last->weights.size() == n &&
        std::memcmp(last->weights.data(), s.weights, n * sizeof(int)) == 0)
        return last;
    auto t = std::make_shared<WeightTables>();
    t->k = s.k;
    t->geometric = geometric;
    t->above0 = s.weights != nullptr;
    if (s.weights) {
        t->weights.assign(s.weights, s.weights + n);
        for (size_t l = 0; l < n; ++l) {
            t->asDoubles.push_back((double)s.weights[l]);
            if (s.weights[l] != 0) t->weightedWords.push_back((int)l);
            t->notNegative &= s.weights[l] >= 0;
            t->above0 &= s.weights[l] > 0;
        }
    }
    if (s.weights && geometric) {
        BuildCompositionClasses(s.k, t->classes);
        // Integer totals below 2^53: exact in doubles.
        std::vector<long long> totals(t->classes.first.size(), 0);
        for (size_t l = 0; l < n; ++l) totals[t->classes.classOf[l]] += s.weights[l];
        for (long long x : totals) t->classWeights.push_back((double)x);
        if (t->classes.first.size() <= 256)
            t->classOf8.assign(t->classes.classOf.begin(), t->classes.classOf.end());
        t->commonWeight = s.weights[0];
        for (size_t l = 0; l < n; ++l)
            if (s.weights[l] != t->commonWeight) t->commonWeight = 0;
    }
    if (s.weights) last = t;
    return t;
}

void PrepareScoreSetup(ScoreSetup& s) {
    s.nvals = (int)std::pow(4.0, s.k);
    s.queryWords.clear();
    s.queryNegative.clear();
    s.queryPresent.assign((size_t)(s.nvals + 63) / 64, 0);
    for (int l = 0; l < s.nvals; ++l)
        if (s.counts1[l] >= 1) {
            s.queryWords.push_back(l);
            s.queryPresent[(size_t)l / 64] |= uint64_t(1) << (l % 64);
        } else if (s.counts1[l] < 0) {
            s.queryNegative.push_back(l);
        }
    s.queryTwice.assign(s.queryPresent.size(), 0);
    MarkCountsAbove(s.counts1, s.nvals, 1, s.queryTwice.data());
    s.counts1Small.resize((size_t)s.nvals);
    for (int l = 0; l < s.nvals; ++l)
        s.counts1Small[(size_t)l] = (uint8_t)(s.counts1[l] < 0 ? 255 : s.counts1[l] < 255 ? s.counts1[l] : 255);
    s.nwords = 0;
    for (int l = 0; s.weights && l < s.nvals; ++l) s.nwords += s.weights[l];
    s.tables = SharedWeightTables(s);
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
        // The four words 4y .. 4y + 3 take word y times the four successors of its last context.
        for (size_t y = n1 / 4; y-- > 0;) {
            const double py = probs[y];
            const double* row = &m.P4[(y & (S - 1)) * 4];
            double* out = &probs[4 * y];
            for (int c = 0; c < 4; ++c) out[c] = py * row[c];
        }
    }
    for (size_t l = 0; l < n; ++l) probs[l] = probs[l] * m.p[l >> (2 * d)];
}

static void Warn(std::string& err, const ScoreSetup& s, int cmin, int64_t l, double mean2,
                 double v) {
    char buf[256];
    if (s.combiner == Combiner::WholeProfile) {
        const double mean1 = (double)((int64_t)s.len1 - s.k + 1) * WordProb(s.bkg1, l, s.k);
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
    double v = PoissonBelow(cmin, mean2);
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

// Calls visit(l) for every word l, in increasing order, with a query count and a window
// count of at least 1.
template <class Visit>
static inline void ForSharedWords(const ScoreSetup& s, const int* counts2, const uint64_t* present2, Visit visit) {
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

// The bit set of the window's words with a count of at least 2, made once per window number
// (sixteen counts at a time, as PresentWords). Null for a scan of one query, which reads the
// window counts of the shared words instead.
static const uint64_t* WindowTwice(ScoreScratch& t, const int* counts2, size_t blocks, int nvals) {
    if (!t.keepWordValues || t.window == 0) return nullptr;
    if (t.twiceWindow == t.window && t.twice2.size() == blocks) return t.twice2.data();
    t.twiceWindow = t.window;
    t.twice2.assign(blocks, 0);
    MarkCountsAbove(counts2, nvals, 1, t.twice2.data());
    return t.twice2.data();
}

// The words whose cmin is not 0, into t.patchedWords: both counts at least 1 (from the bit
// sets; `present2`, when given, is the window's and no window count is below 0), or a count
// below 0.
static void CollectPatched(const ScoreSetup& s, const int* counts2, const uint64_t* present2,
                           ScoreScratch& t) {
    std::vector<int>& patched = t.patchedWords;
    bool negative = false;
    if (present2 == nullptr) {
        negative = PresentWords(counts2, s.nvals, t.present2);
        present2 = t.present2.data();
    }
    // Room for every query word, every word with a negative query count and, when the window
    // has negative counts, every word.
    // Kept at its largest size (growing it would clear what it holds): t.npatched counts.
    const size_t room = s.queryWords.size() + s.queryNegative.size() + (negative ? (size_t)s.nvals : 0);
    if (patched.size() < room) patched.resize(room);
    int* next = patched.data();
    ForSharedWords(s, counts2, present2, [&](int l) { *next++ = l; });
    for (int l : s.queryNegative) *next++ = l;
    for (int l = 0; negative && l < s.nvals; ++l)
        if (counts2[l] < 0) *next++ = l;
    t.npatched = (size_t)(next - patched.data());
}

// The value of a patched word of cmin other than 1, with ln(mean) as the closed forms took it
// (NaN where they do not hold) and `none`, the word's ln P(X > 0).
static inline double PatchedValue(int cmin, double mean, double logMean, double none) {
    return cmin == 0 ? none : PoissonLogExceedanceGivenLog(cmin, mean, logMean);
}

// The sum of value * weight in word order, `at(l)` giving word l's value. A finite value times
// weight 0 adds a zero, which leaves the sum as it is: when every value is finite, words of
// weight 0 are left out.
template <class At>
static inline double WeightedSum(const ScoreSetup& s, bool finite, At at) {
    const double* weights = s.tables->asDoubles.data();
    double sum = 0.0;
    if (finite) {
        for (int l : s.tables->weightedWords) sum += at(l) * weights[l];
    } else {
        for (int l = 0; l < s.nvals; ++l) sum += at(l) * weights[l];
    }
    return sum;
}

// The values of the patched words from the expected counts and logarithms `valueOf(l, mean,
// log, none)` gives, cmin 1 many at a time: calls add(l, value) for each.
template <class ValueOf, class Add>
static void PatchedValues(const ScoreSetup& s, const int* counts2, ScoreScratch& t, ValueOf valueOf,
                          Add add) {
    const int* patched = t.patchedWords.data();
    const size_t np = t.npatched;
    // The other sums size some of these buffers alone.
    if (t.onceMeans.size() < np) t.onceMeans.resize(np);
    if (t.onceLogs.size() < np) t.onceLogs.resize(np);
    if (t.onceValues.size() < np) t.onceValues.resize(np);
    if (t.onceAt.size() < np) t.onceAt.resize(np);
    size_t ones = 0;
    for (size_t i = 0; i < np; ++i) {
        const int l = patched[i];
        const int cmin = s.counts1[l] < counts2[l] ? s.counts1[l] : counts2[l];
        double mean, logMean, none;
        valueOf(l, mean, logMean, none);
        if (cmin == 1) {
            t.onceAt[ones] = l;
            t.onceMeans[ones] = mean;
            t.onceLogs[ones++] = logMean;
        } else {
            add(l, PatchedValue(cmin, mean, logMean, none));
        }
    }
    PoissonLogAboveOneGivenLogs(t.onceMeans.data(), t.onceLogs.data(), t.onceValues.data(), ones);
    for (size_t j = 0; j < ones; ++j) add(t.onceAt[j], t.onceValues[j]);
}

// The geometric sum from a table of every word's probability (Markov backgrounds, long
// words): ln P(X > 0) of every word many at a time, then the patched words.
static double GeometricSumTable(const ScoreSetup& s, const int* counts2, double positions,
                                ScoreScratch& t, const uint64_t* present2) {
    const size_t n = (size_t)s.nvals;
    t.means.resize(n);
    t.none.resize(n);
    t.logs.resize(n);
    for (size_t l = 0; l < n; ++l) t.means[l] = positions * t.probs[l];
    double* values = t.none.data();
    PoissonLogAboveZeroMany(t.means.data(), values, t.logs.data(), n);
    CollectPatched(s, counts2, present2, t);
    PatchedValues(
        s, counts2, t,
        [&t, values](int l, double& mean, double& logMean, double& none) {
            mean = t.means[l];
            logMean = t.logs[l];
            none = values[l];
        },
        [values](int l, double v) { values[l] = v; });
    bool finite = true;
    for (size_t l = 0; l < n; ++l) finite &= std::isfinite(values[l]);
    return WeightedSum(s, finite, [values](int l) { return values[l]; });
}

// Numbers the distinct values among cand[0 .. m): ids[c] is the number of cand[c], values[]
// receives the distinct values; returns how many there are. Four passes without a branch on
// the data: every candidate writes its number into its hash slot (the last one stays), each
// then takes the slot's candidate as its representative when that one holds the same bits,
// or itself when another value took the slot (a value can then be numbered twice, which
// costs only time), and the representatives are numbered in order.
static uint32_t NumberDistinct(const double* cand, size_t m, uint32_t* ids, double* values,
                               ScoreScratch& t) {
    size_t slots = 256;
    while (slots < 8 * m) slots *= 2;
    if (t.slotOwner.size() < slots) t.slotOwner.resize(slots);
    if (t.candSlot.size() < m) {
        t.candSlot.resize(m);
        t.candRep.resize(m);
        t.candNumber.resize(m);
    }
    uint32_t* owner = t.slotOwner.data();
    uint32_t* slot = t.candSlot.data();
    uint32_t* rep = t.candRep.data();
    uint32_t* number = t.candNumber.data();
    const uint64_t mask = slots - 1;
    for (size_t c = 0; c < m; ++c) {
        uint64_t key;
        memcpy(&key, &cand[c], sizeof key);
        slot[c] = (uint32_t)(((key * 0x9E3779B97F4A7C15ull) >> 32) & mask);
        owner[slot[c]] = (uint32_t)c;
    }
    for (size_t c = 0; c < m; ++c) {
        const uint32_t o = owner[slot[c]];
        uint64_t a, b;
        memcpy(&a, &cand[o], sizeof a);
        memcpy(&b, &cand[c], sizeof b);
        rep[c] = a == b ? o : (uint32_t)c;
    }
    uint32_t n = 0;
    for (size_t c = 0; c < m; ++c) {
        number[c] = n;
        values[n] = cand[c];  // kept only when c represents its value
        n += rep[c] == c ? 1 : 0;
    }
    for (size_t c = 0; c < m; ++c) ids[c] = number[rep[c]];
    return n;
}

// i1[d * width + y] = pairs[i0[y] * 4 + d]: the value numbers of the words one letter
// longer, by their first letter d and the rest y. The four numbers of a pair row are read
// together.
static void ExtendIds(const uint32_t* __restrict pairs, const uint32_t* __restrict i0,
                      uint32_t* __restrict i1, size_t width) {
    for (size_t y = 0; y < width; ++y) {
        const uint32_t* p = pairs + (size_t)i0[y] * 4;
        i1[y] = p[0];
        i1[width + y] = p[1];
        i1[2 * width + y] = p[2];
        i1[3 * width + y] = p[3];
    }
}

// The geometric sum under letter backgrounds. A word's probability is the probability of its
// last k-1 letters times the frequency of its first, so the distinct probabilities of each
// length follow from those one letter shorter: a few hundred values, where the words are 4^k.
// Each distinct value is computed once, in the multiplication order of the word-by-word
// product, and ln P(X > 0) once per (first letter, shorter value) pair; the words with cmin
// not 0 are patched in, and the sum runs in word order.
static double GeometricSumLetters(const ScoreSetup& s, const int* counts2, double positions,
                                  const double* letters, ScoreScratch& t, const uint64_t* present2) {
    const int k = s.k;
    // Value lists and value numbers of the shorter words, kept at their largest size (only
    // the first count entries count): filled anew for every window without clearing.
    std::vector<double>* vals = t.levelValues;
    std::vector<uint32_t>* ids = t.levelIds;
    const size_t most = (size_t)1 << (2 * (k - 1));
    for (int h = 0; h < 2; ++h) {
        if (vals[h].size() < 4 * most) vals[h].resize(4 * most);
        if (ids[h].size() < most) ids[h].resize(most);
    }
    if (t.pairIds.size() < 4 * most) {
        t.pairIds.resize(4 * most);
        t.candidates.resize(4 * most);
    }
    int cur = 0;
    vals[cur][0] = 1.0;
    ids[cur][0] = 0;
    uint32_t count = 1;   // distinct values of the current length
    size_t width = 1;     // 4^(j-1) words of the shorter length
    for (int j = 1; j < k; ++j) {
        const double* v0 = vals[cur].data();
        double* v1 = vals[1 - cur].data();
        // The products of every shorter value with every letter, then their numbers.
        double* cand = t.candidates.data();
        for (size_t i = 0; i < count; ++i)
            for (int d = 0; d < 4; ++d) cand[i * 4 + d] = v0[i] * letters[d];
        const uint32_t n = NumberDistinct(cand, count * 4, t.pairIds.data(), v1, t);
        ExtendIds(t.pairIds.data(), ids[cur].data(), ids[1 - cur].data(), width);
        cur = 1 - cur;
        width *= 4;
        count = n;
    }
    // The longest words by first letter d and value number i of their last k-1 letters: the
    // expected counts, and ln P(X > 0) of each, computed many at a time.
    const std::vector<double>& shortVals = vals[cur];
    const std::vector<uint32_t>& shortIds = ids[cur];
    const size_t nshort = count;
    const size_t npairs = 4 * nshort;
    t.means.resize(npairs);
    for (size_t d = 0; d < 4; ++d)
        for (size_t i = 0; i < nshort; ++i) t.means[d * nshort + i] = shortVals[i] * letters[d] * positions;

    // Words whose cmin is not 0.
    CollectPatched(s, counts2, present2, t);
    const int* patched = t.patchedWords.data();

    // Where each word's value is: word d * width + y at the pair of its first letter d and
    // the value number of its last k-1 letters y; patched words are pointed at their own below.
    t.valueAt.resize((size_t)s.nvals);
    uint32_t* at = t.valueAt.data();
    const uint32_t* sid = shortIds.data();
    for (size_t d = 0; d < 4; ++d) {
        uint32_t* block = at + d * width;
        const __m128i base = _mm_set1_epi32((int)(d * nshort));
        size_t y = 0;
        for (; y + 4 <= width; y += 4)
            _mm_storeu_si128((__m128i*)(block + y),
                             _mm_add_epi32(_mm_loadu_si128((const __m128i*)(sid + y)), base));
        for (; y < width; ++y) block[y] = sid[y] + (uint32_t)(d * nshort);
    }

    // The values: one per pair, then those of the patched words, cmin 1 from the front and the
    // others from the back. ln P(X > 1), the value of most patched words, comes from the
    // logarithms of their means kept from ln P(X > 0).
    const size_t npatched = t.npatched;
    t.none.resize(npairs + npatched);
    t.logs.resize(npairs);
    double* values = t.none.data();
    PoissonLogAboveZeroMany(t.means.data(), values, t.logs.data(), npairs);
    const size_t wmask = width - 1;
    const int wshift = 2 * (k - 1);
    if (t.onceMeans.size() < npatched) {
        t.onceMeans.resize(npatched);
        t.onceLogs.resize(npatched);
    }
    size_t ones = 0, others = 0;
    for (size_t i = 0; i < npatched; ++i) {
        const int l = patched[i];
        const int cmin = s.counts1[l] < counts2[l] ? s.counts1[l] : counts2[l];
        const size_t pair = (size_t)(l >> wshift) * nshort + shortIds[(size_t)l & wmask];
        if (cmin == 1) {
            at[l] = (uint32_t)(npairs + ones);
            t.onceMeans[ones] = t.means[pair];
            t.onceLogs[ones++] = t.logs[pair];
            continue;
        }
        const size_t slot = npairs + npatched - 1 - others++;
        at[l] = (uint32_t)slot;
        values[slot] = PatchedValue(cmin, t.means[pair], t.logs[pair], values[pair]);
    }
    PoissonLogAboveOneGivenLogs(t.onceMeans.data(), t.onceLogs.data(), values + npairs, ones);

    // Every value is finite when every expected count is above 0 (all letters seen, and
    // words fit in the window); otherwise they are looked at.
    bool finite = positions >= 1 && letters[0] > 0 && letters[1] > 0 && letters[2] > 0 && letters[3] > 0;
    if (!finite) {
        finite = true;
        for (size_t i = 0; i < t.none.size(); ++i) finite &= std::isfinite(values[i]);
    }
    return WeightedSum(s, finite, [values, at](int l) { return values[at[l]]; });
}

// Whether t.kept holds the values `what` of the window being scored; when not, marks them as
// its, for the caller to fill.
static bool Kept(ScoreScratch& t, KeptWindowValues::What what, double positions, const int* weights) {
    KeptWindowValues& k = t.kept;
    if (t.window != 0 && k.window == t.window && k.what == what && k.positions == positions &&
        k.weights == weights)
        return true;
    k.window = t.window;
    k.what = what;
    k.positions = positions;
    k.weights = weights;
    return false;
}

static inline int CountBitsPlain(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return (int)((x * 0x0101010101010101ull) >> 56);
}

// The geometric sum under letter backgrounds with every expected count above 0: every word of
// a composition class has the probability of the class's first word, so all words together
// add the sum over classes of (class weight total) * (class ln P(X > 0)), and the patched
// words add their differences from it, taken from the class values of their cmin. The class
// values and their sum do not depend on the query (the sum depends on the weights).
void BuildQueryWordSets(const std::vector<const ScoreSetup*>& setups, QueryWordSets& sets) {
    size_t slots = 0, words = 0;
    sets.weights = nullptr;
    for (const ScoreSetup* s : setups)
        if (s && s->slot >= 0) {
            if (!sets.weights) sets.weights = s->weights;
            slots = std::max(slots, (size_t)s->slot + 1);
            words = std::max(words, s->queryPresent.size() * 64);
        }
    sets.slots = slots;
    sets.stride = (slots + 63) / 64;
    sets.present.assign(words * sets.stride, 0);
    sets.twice.assign(words * sets.stride, 0);
    sets.used.assign(slots, 0);
    for (const ScoreSetup* s : setups) {
        if (!s || s->slot < 0 || s->weights != sets.weights) continue;
        const size_t q = (size_t)s->slot;
        sets.used[q] = 1;
        for (size_t b = 0; b < s->queryPresent.size(); ++b) {
            for (uint64_t m = s->queryPresent[b]; m; m &= m - 1)
                sets.present[(b * 64 + (size_t)__builtin_ctzll(m)) * sets.stride + q / 64] |= uint64_t(1) << (q % 64);
            for (uint64_t m = s->queryTwice[b]; m; m &= m - 1)
                sets.twice[(b * 64 + (size_t)__builtin_ctzll(m)) * sets.stride + q / 64] |= uint64_t(1) << (q % 64);
        }
    }
}

// Calls visit(q) for every query slot q in the `stride` blocks at `bits`.
template <class Visit>
static inline void ForSlots(const uint64_t* bits, size_t stride, Visit visit) {
    for (size_t j = 0; j < stride; ++j)
        for (uint64_t m = bits[j]; m; m &= m - 1) visit(j * 64 + (size_t)__builtin_ctzll(m));
}

// Brings every query's state to this window, once per window number: from the words whose
// window counts crossed 1 or 2 since the window of the states, each changing only the queries
// that hold the word; or, when the states are of no window or too much changed (a new record),
// made anew from the window's bit sets. Whole-number totals: the order of the steps does not
// matter.
static void CarryQueries(const ScoreSetup& s, ScoreScratch& t, const uint64_t* present2,
                         const uint64_t* twice2, size_t nclasses) {
    if (t.carriedWindow == t.window) return;
    const QueryWordSets& qs = *t.querySets;
    const size_t blocks = s.queryPresent.size(), stride = qs.stride;
    const uint32_t* classOf = s.tables->classes.classOf.data();
    const int* w = s.weights;
    bool fresh = t.carriedWindow == 0 || t.carriedPresent.size() != blocks || t.carried.size() != qs.slots;
    if (!fresh) {
        size_t changes = 0;
        for (size_t b = 0; b < blocks; ++b)
            changes += (size_t)__builtin_popcountll(t.carriedPresent[b] ^ present2[b]) +
                       (size_t)__builtin_popcountll(t.carriedTwice[b] ^ twice2[b]);
        fresh = changes > 1024;
    }
    if (fresh) {
        t.carried.resize(qs.slots);
        for (CarriedQuery& q : t.carried) {
            q.once.assign(nclasses, 0);
            q.twice.clear();
        }
        for (size_t b = 0; b < blocks; ++b) {
            for (uint64_t m = present2[b]; m; m &= m - 1) {
                const size_t l = b * 64 + (size_t)__builtin_ctzll(m);
                const uint32_t c = classOf[l];
                const int wl = w[l];
                ForSlots(&qs.present[l * stride], stride, [&](size_t q) { t.carried[q].once[c] += wl; });
            }
            for (uint64_t m = twice2[b]; m; m &= m - 1) {
                const size_t l = b * 64 + (size_t)__builtin_ctzll(m);
                const uint32_t c = classOf[l];
                const int wl = w[l];
                ForSlots(&qs.twice[l * stride], stride, [&](size_t q) {
                    t.carried[q].once[c] -= wl;
                    t.carried[q].twice.push_back((uint32_t)l);
                });
            }
        }
    } else {
        for (size_t b = 0; b < blocks; ++b) {
            for (uint64_t m = t.carriedPresent[b] ^ present2[b]; m; m &= m - 1) {
                const int bit = __builtin_ctzll(m);
                const size_t l = b * 64 + (size_t)bit;
                const uint32_t c = classOf[l];
                const int64_t wl = (present2[b] >> bit) & 1 ? w[l] : -(int64_t)w[l];
                ForSlots(&qs.present[l * stride], stride, [&](size_t q) { t.carried[q].once[c] += wl; });
            }
        }
        // After the words that came and went: a word that comes twice at once comes, then
        // comes to two.
        for (size_t b = 0; b < blocks; ++b) {
            for (uint64_t m = t.carriedTwice[b] ^ twice2[b]; m; m &= m - 1) {
                const int bit = __builtin_ctzll(m);
                const uint32_t l = (uint32_t)(b * 64 + (size_t)bit);
                const uint32_t c = classOf[l];
                const bool on = (twice2[b] >> bit) & 1;
                const int64_t wl = w[l];
                ForSlots(&qs.twice[(size_t)l * stride], stride, [&](size_t q) {
                    CarriedQuery& cq = t.carried[q];
                    auto at = std::lower_bound(cq.twice.begin(), cq.twice.end(), l);
                    if (on) {
                        cq.once[c] -= wl;
                        cq.twice.insert(at, l);
                    } else {
                        cq.once[c] += wl;
                        cq.twice.erase(at);
                    }
                });
            }
        }
    }
    t.carriedPresent.assign(present2, present2 + blocks);
    t.carriedTwice.assign(twice2, twice2 + blocks);
    t.carriedWindow = t.window;
}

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

static double GeometricSumClasses(const ScoreSetup& s, const int* counts2, double positions,
                                  const double* letters, ScoreScratch& t, const uint64_t* present2,
                                  const uint64_t* givenTwice) {
    KeptWindowValues& k = t.kept;
    ClassValues& cv = k.classes;
    if (!Kept(t, KeptWindowValues::kLetterClasses, positions, s.weights) ||
        std::memcmp(k.letters, letters, sizeof k.letters) != 0) {
        std::memcpy(k.letters, letters, sizeof k.letters);
        FillClassValues(s.tables->classes, letters, positions, cv);
        // Every value finite, and the classes' sum in four lanes (one long chain of dependent
        // additions otherwise).
        const size_t nclasses = cv.means.size();
        const double* zero = cv.above[0].data();
        const double* once = cv.above[1].data();
        const double* cw = s.tables->classWeights.data();
        // A value is finite when it minus itself is 0 (NaN and infinities give NaN): the
        // probes total those of both values of every class.
        double lane0 = 0.0, lane1 = 0.0, lane2 = 0.0, lane3 = 0.0, probe0 = 0.0, probe1 = 0.0;
        size_t c = 0;
        for (; c + 4 <= nclasses; c += 4) {
            lane0 += zero[c] * cw[c];
            lane1 += zero[c + 1] * cw[c + 1];
            lane2 += zero[c + 2] * cw[c + 2];
            lane3 += zero[c + 3] * cw[c + 3];
            probe0 += ((zero[c] - zero[c]) + (zero[c + 1] - zero[c + 1])) +
                      ((zero[c + 2] - zero[c + 2]) + (zero[c + 3] - zero[c + 3]));
            probe1 += ((once[c] - once[c]) + (once[c + 1] - once[c + 1])) +
                      ((once[c + 2] - once[c + 2]) + (once[c + 3] - once[c + 3]));
        }
        for (; c < nclasses; ++c) {
            lane0 += zero[c] * cw[c];
            probe0 += (zero[c] - zero[c]) + (once[c] - once[c]);
        }
        k.finite = probe0 == 0.0 && probe1 == 0.0;
        k.noneSum = (lane0 + lane1) + (lane2 + lane3);
        k.classStep.resize(nclasses);
        for (c = 0; c < nclasses; ++c) k.classStep[c] = once[c] - zero[c];
    }
    if (!k.finite) {
        if (s.k >= 1 && s.k <= 8) return GeometricSumLetters(s, counts2, positions, letters, t, present2);
        Background b;
        b.letters = letters;
        FillWordProbTable(b, s.k, t.probs);
        return GeometricSumTable(s, counts2, positions, t, present2);
    }
    const uint32_t* classOf = s.tables->classes.classOf.data();
    const double* weights = s.tables->asDoubles.data();
    const double* none = cv.above[0].data();
    const uint8_t* small = s.counts1Small.data();
    // Only patched words differ from ln P(X > 0). Those of cmin 1 (most) add (ln P(X > 1) -
    // ln P(X > 0)) of their class times their weight: their weights are totalled per class in
    // integers, exactly, and each class's difference is taken once. The others (cmin 2 or
    // more, or below 0) add their differences in word order; those of cmin 0 add nothing.
    const size_t nclasses = cv.means.size();
    const double* step = k.classStep.data();
    const int* w = s.weights;
    double other = 0.0;
    // A patched word of cmin 2 or more: its difference from ln P(X > 0), in word order.
    auto patchMore = [&](size_t l, int cmin) {
        const uint32_t c = classOf[l];
        const double v = cmin == 2 ? ClassAboveTwo(cv, c) : PoissonLogExceedanceGivenLog(cmin, cv.means[c], cv.logs[c]);
        other += (v - none[c]) * weights[l];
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
        for (size_t b = 0; b < blocks; ++b) {
            const uint64_t shared = s.queryPresent[b] & present2[b];
            const uint64_t both = HeldTwiceByBoth(s, counts2, twice2, b, shared);
            uint64_t m = shared & ~both;
            const uint8_t* cls = class8 + b * 64;
            for (uint32_t j = 0; j < 2; ++j) {
                ++seen[m ? cls[__builtin_ctzll(m)] : spare + j];
                m &= m - 1;
            }
            for (; m; m &= m - 1) ++seen[cls[__builtin_ctzll(m)]];
            for (uint64_t m = both; m; m &= m - 1) patchBoth(b * 64 + (size_t)__builtin_ctzll(m));
        }
        return k.noneSum + (ClassOnceSum(step, seen, (double)s.tables->commonWeight, nclasses) + other);
    }
    // Otherwise the weights of the words of cmin 1 are totalled per class in integers, exactly.
    std::vector<int64_t>& totals = t.classTotals;
    if (totals.size() < nclasses) totals.resize(nclasses);
    int64_t* total = totals.data();
    std::memset(total, 0, nclasses * sizeof total[0]);
    auto patch = [&](size_t l, int cmin) {
        if (cmin == 1) total[classOf[l]] += w[l];
        else if (cmin != 0) patchMore(l, cmin);
    };
    if (present2 && s.queryNegative.empty()) {
        const size_t blocks = s.queryPresent.size();
        const uint64_t* twice2 = givenTwice ? givenTwice : WindowTwice(t, counts2, blocks, s.nvals);
        for (size_t b = 0; b < blocks; ++b) {
            const uint64_t shared = s.queryPresent[b] & present2[b];
            const uint64_t both = HeldTwiceByBoth(s, counts2, twice2, b, shared);
            for (uint64_t m = shared & ~both; m; m &= m - 1) {
                const size_t l = b * 64 + (size_t)__builtin_ctzll(m);
                total[classOf[l]] += w[l];
            }
            for (uint64_t m = both; m; m &= m - 1) patchBoth(b * 64 + (size_t)__builtin_ctzll(m));
        }
    } else {
        CollectPatched(s, counts2, present2, t);
        for (size_t i = 0; i < t.npatched; ++i) {
            const int l = t.patchedWords[i];
            const int c1 = small[l] < 255 ? small[l] : s.counts1[l], c2 = counts2[l];
            patch((size_t)l, c1 < c2 ? c1 : c2);
        }
    }
    return k.noneSum + (ClassTotalSum(step, total, nclasses) + other);
}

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

// The geometric sum under a Markov background: ln P(X > 0) of every word from the logarithms
// of its transitions, their weighted sum in lanes (both kept for the other queries), and the
// patched words' differences from it. Where an expected count is 0 (the sum is not finite)
// the patched values are put in place and the whole sum is taken again: whether a sum is
// -inf, +inf, NaN or finite does not depend on the order of its terms, so it says whether
// the score is 1 or NaN as the word-by-word sum does.
static double GeometricSumTransitions(const ScoreSetup& s, const int* counts2, double positions,
                                      const Background& bkg2, ScoreScratch& t, const uint64_t* present2) {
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
        FillWordLogMeans(*bkg2.model, s.k, positions, k.lnP, k.logs);
        PoissonLogAboveZeroGivenLogsMany(k.means.data(), k.logs.data(), k.none.data(), n);
        k.noneSum = LaneWeightedSum(k.none.data(), weights, n);
        k.valuesIn = true;
    };
    if (Kept(t, KeptWindowValues::kMarkovWords, positions, s.weights)) {
    } else if (s.tables->above0 && NeverAllowsAWord(*bkg2.model, s.k)) {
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

namespace {

// Letter-mode probabilities of scattered words. The word-by-word product multiplies the letter
// frequencies from the last letter to the first, so its first `depth` factors depend on the
// last `depth` letters only: they come from a table, the rest are multiplied on in the same
// order, and every result keeps the word-by-word bits.
struct LetterTail {
    static constexpr int kMaxDepth = 4;
    double own[1 << (2 * kMaxDepth)];
    double* tail = own;
    const double* letters = nullptr;
    int depth = 0, k = 0;
};

// Points t at letters and word length k; makes the table when `make` (else `tail` holds it).
void PrepareLetterTail(LetterTail& t, const double* letters, int k, double* tail = nullptr, bool make = true) {
    if (tail) t.tail = tail;
    t.letters = letters;
    t.k = k;
    t.depth = k < LetterTail::kMaxDepth ? k : LetterTail::kMaxDepth;
    if (!make) return;
    t.tail[0] = 1.0;
    for (int j = 1; j <= t.depth; ++j) {
        // Level j from level j - 1 in place, from the top down: the new letter is the high digit.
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

}  // namespace

// The values the words both sides hold add to the sum (whole-profile and arithmetic combiners),
// in word order, into out[0], out[stride], ...; returns how many (one more place is written).
// Each word's expected count and P(X = 0) are computed once per window, when a query first
// shares the word, and kept for the other queries: the same values as one query alone.
static size_t SharedWordValuesKept(const ScoreSetup& s, const int* counts2, double positions,
                                   const Background& bkg2, ScoreScratch& t, const uint64_t* present2,
                                   const uint64_t* givenTwice, double* out, size_t stride) {
    KeptWindowValues& k = t.kept;
    const size_t blocks = s.queryPresent.size();
    if (!Kept(t, KeptWindowValues::kSharedWords, positions, nullptr)) {
        k.done.assign(blocks, 0);
        k.wordMean.resize((size_t)s.nvals);
        k.wordNone.resize((size_t)s.nvals);
        k.letterTailDepth = -1;
    }
    const size_t room = s.queryWords.size();
    if (t.freshAt.size() < room) {
        t.freshAt.resize(room);
        t.twiceWords.resize(room);
        t.twiceAt.resize(room);
    }
    const uint64_t* twice2 = givenTwice ? givenTwice : WindowTwice(t, counts2, blocks, s.nvals);
    int* fresh = t.patchedWords.data();
    uint32_t* freshAt = t.freshAt.data();
    uint32_t* twiceWords = t.twiceWords.data();
    uint32_t* twiceAt = t.twiceAt.data();
    const double* kept = k.wordNone.data();
    const bool weighted = s.combiner == Combiner::Arithmetic;
    const int* w = s.weights;
    auto weigh = [weighted, w](size_t l, double v) { return weighted ? (double)w[l] * v : v; };
    // One pass over the blocks: the kept value of every word both sides hold, in word order;
    // the words no query has shared yet (their values are made below and put in their places)
    // and the words both hold twice or more (few: their values come from their counts) listed
    // with their places. A block holds a word or two of both: four values are written whatever
    // it holds (a branch on each block's few words would mostly guess wrong), the rest one by
    // one. A write with no word left lands on the next value's place, or on the one place kept
    // after the last.
    size_t count = 0, nfresh = 0, ntwice = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const uint64_t shared = s.queryPresent[b] & present2[b];
        const size_t base = b * 64, first = count;
        uint64_t m = shared;
        // With no word left the top bit stands in for one: no branch on what the block holds.
        auto step = [&] {
            const size_t l = base + (size_t)__builtin_ctzll(m | uint64_t(1) << 63);
            out[count * stride] = weigh(l, kept[l]);
            count += m != 0;
            m &= m - 1;
        };
        step();
        step();
        step();
        step();
        for (; m; m &= m - 1) {
            const size_t l = base + (size_t)__builtin_ctzll(m);
            out[count++ * stride] = weigh(l, kept[l]);
        }
        auto at = [&](int bit) {
            return (uint32_t)(first + (size_t)CountBitsPlain(shared & ((uint64_t(1) << bit) - 1)));
        };
        uint64_t f = shared & ~k.done[b];
        k.done[b] |= f;
        for (; f; f &= f - 1) {
            const int bit = __builtin_ctzll(f);
            fresh[nfresh] = (int)(base + (size_t)bit);
            freshAt[nfresh++] = at(bit);
        }
        for (uint64_t both = s.queryTwice[b] & shared & (twice2 ? twice2[b] : ~uint64_t(0)); both;
             both &= both - 1) {
            const int bit = __builtin_ctzll(both);
            twiceWords[ntwice] = (uint32_t)(base + (size_t)bit);
            twiceAt[ntwice++] = at(bit);
        }
    }
    double* means = t.means.data();
    if (bkg2.model) {
        for (size_t i = 0; i < nfresh; ++i) means[i] = positions * WordProb(bkg2, fresh[i], s.k);
    } else if (nfresh > 0) {
        // The table is made by the window's first query with fresh words, for all of them.
        LetterTail tail;
        PrepareLetterTail(tail, bkg2.letters, s.k, k.letterTail, k.letterTailDepth < 0);
        k.letterTailDepth = tail.depth;
        for (size_t i = 0; i < nfresh; ++i) means[i] = positions * LetterTailProb(tail, fresh[i]);
    }
    double* none = t.none.data();
    PoissonNoneMany(means, none, nfresh);
    for (size_t i = 0; i < nfresh; ++i) {
        const size_t l = (size_t)fresh[i];
        k.wordMean[l] = means[i];
        k.wordNone[l] = none[i];
        out[freshAt[i] * stride] = weigh(l, none[i]);
    }
    for (size_t i = 0; i < ntwice; ++i) {
        const size_t l = twiceWords[i];
        const int c1 = s.counts1Small[l] < 255 ? s.counts1Small[l] : s.counts1[l], c2 = counts2[l];
        const int cmin = c1 < c2 ? c1 : c2;
        if (cmin != 1) out[twiceAt[i] * stride] = weigh(l, PoissonBelow(cmin, k.wordMean[l]));
    }
    return count;
}

// Whether PEXT is quick here: a few cycles on Intel since Haswell and on AMD from Zen 3, but
// hundreds on earlier AMD processors, which make it in microcode.
static bool QuickPext() {
    static const bool quick = HaveAvx2() && !__builtin_cpu_is("amdfam15h") &&
                              !__builtin_cpu_is("amdfam17h");
    return quick;
}

// The values of the words both sides hold, as SharedWordValuesKept writes them, from values made
// once per window for every word the window holds (the same values, word by word). A query's
// words among the window's come from one PEXT a block: the window's words of a block are
// consecutive ranks, so the query's shared words are the set bits of a packed bit set over
// the ranks, about eight blocks of 64 instead of the 64 blocks of all words.
__attribute__((target("avx2,bmi,bmi2,popcnt"))) static size_t SharedWordValuesRanked(
    const ScoreSetup& s, const int* counts2, double positions, const Background& bkg2, ScoreScratch& t,
    const uint64_t* present2, const uint64_t* twice2, double* out, size_t stride) {
    KeptWindowValues& k = t.kept;
    const size_t blocks = s.queryPresent.size();
    const bool weighted = s.combiner == Combiner::Arithmetic;
    if (!Kept(t, KeptWindowValues::kRankedWords, positions, weighted ? s.weights : nullptr)) {
        k.rankWord.clear();
        k.rankBase.assign(blocks + 1, 0);
        for (size_t b = 0; b < blocks; ++b) {
            k.rankBase[b] = (uint32_t)k.rankWord.size();
            for (uint64_t m = present2[b]; m; m &= m - 1) k.rankWord.push_back((uint32_t)(b * 64 + (size_t)__builtin_ctzll(m)));
        }
        k.rankBase[blocks] = (uint32_t)k.rankWord.size();
        const size_t n = k.rankWord.size();
        k.rankMean.resize(n);
        k.rankValue.resize(n + 1);
        if (bkg2.model) {
            for (size_t i = 0; i < n; ++i) k.rankMean[i] = positions * WordProb(bkg2, k.rankWord[i], s.k);
        } else {
            LetterTail tail;
            PrepareLetterTail(tail, bkg2.letters, s.k);
            for (size_t i = 0; i < n; ++i) k.rankMean[i] = positions * LetterTailProb(tail, k.rankWord[i]);
        }
        PoissonNoneMany(k.rankMean.data(), k.rankValue.data(), n);
        if (weighted)
            for (size_t i = 0; i < n; ++i) k.rankValue[i] = (double)s.weights[k.rankWord[i]] * k.rankValue[i];
        k.rankValue[n] = 0.0;
    }
    // The packed bit set of the query's words among the window's, 64 ranks a word.
    uint64_t packed[65536 / 64 + 2];
    const size_t words = (k.rankWord.size() + 63) / 64;
    std::memset(packed, 0, (words + 2) * sizeof packed[0]);
    // Also the blocks with words both hold twice or more, listed without a branch (few blocks
    // have any).
    uint32_t twiceBlocks[65536 / 64 + 1];
    size_t ntwice = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const uint64_t sel = _pext_u64(s.queryPresent[b], present2[b]);
        const uint32_t at = k.rankBase[b], r = at % 64;
        packed[at / 64] |= sel << r;
        packed[at / 64 + 1] |= (sel >> 1) >> (63 - r);  // the bits past the word; none when r is 0
        twiceBlocks[ntwice] = (uint32_t)b;
        ntwice += (s.queryTwice[b] & present2[b] & twice2[b]) != 0;
    }
    const double* value = k.rankValue.data();
    size_t count = 0;
    for (size_t j = 0; j < words; ++j)
        for (uint64_t m = packed[j]; m; m &= m - 1) out[count++ * stride] = value[j * 64 + (size_t)__builtin_ctzll(m)];
    // The words both hold twice or more take their values from their counts, in place: their
    // place is the count of the packed bits below their rank.
    for (size_t i = 0; i < ntwice; ++i) {
        const size_t b = twiceBlocks[i];
        const uint64_t shared = s.queryPresent[b] & present2[b];
        const uint32_t at = k.rankBase[b];
        size_t before = 0;  // shared words in the blocks before b
        for (size_t j = 0; j < at / 64; ++j) before += (size_t)__builtin_popcountll(packed[j]);
        before += (size_t)__builtin_popcountll(packed[at / 64] & ((uint64_t(1) << (at % 64)) - 1));
        for (uint64_t both = s.queryTwice[b] & shared & twice2[b]; both; both &= both - 1) {
            const int bit = __builtin_ctzll(both);
            const size_t l = b * 64 + (size_t)bit;
            const int c1 = s.counts1Small[l] < 255 ? s.counts1Small[l] : s.counts1[l], c2 = counts2[l];
            const int cmin = c1 < c2 ? c1 : c2;
            if (cmin == 1) continue;
            const size_t place = before + (size_t)__builtin_popcountll(shared & ((uint64_t(1) << bit) - 1));
            const size_t rank = k.rankBase[b] + (size_t)__builtin_popcountll(present2[b] & ((uint64_t(1) << bit) - 1));
            const double v = PoissonBelow(cmin, k.rankMean[rank]);
            out[place * stride] = weighted ? (double)s.weights[l] * v : v;
        }
    }
    return count;
}

// Whether ScoreWindow takes the kept values of SharedWordValuesKept for this query.
static inline bool SumsKeptSharedWords(const ScoreSetup& s, bool nonNegative, const ScoreScratch& t,
                                       const uint64_t* present2) {
    return nonNegative && s.combiner != Combiner::Geometric && present2 && t.window != 0 && t.keepWordValues;
}

// Room for the words both sides hold (at most every query word) in the working arrays of the
// whole-profile and arithmetic sums.
static void RoomForSharedWords(const ScoreSetup& s, ScoreScratch& t) {
    if (t.patchedWords.size() < s.queryWords.size()) {
        t.patchedWords.resize(s.queryWords.size());
        t.means.resize(s.queryWords.size());
        t.none.resize(s.queryWords.size());
    }
}

// Room in t.sharedValues for the values of a query among `group` side by side, and the place
// after its last.
static double* RoomForSharedValues(const ScoreSetup& s, ScoreScratch& t, size_t group) {
    const size_t need = group * (s.queryWords.size() + 1);
    if (t.sharedValues.size() < need) t.sharedValues.resize(need);  // keeps what the group holds
    return t.sharedValues.data();
}

double ScoreWindow(const ScoreSetup& s, const int* counts2, int len2, const Background& bkg2,
                   bool nonNegative, ScoreScratch& scratch, std::string& err,
                   const uint64_t* present2, const uint64_t* twice2) {
    std::vector<double>& probs = scratch.probs;
    const double positions = (double)((int64_t)len2 - s.k + 1);
    double sum = 0.0;
    if (!nonNegative) {
        for (int l = 0; l < s.nvals; ++l) {
            const double mean2 = positions * WordProb(bkg2, l, s.k);
            const int cmin = s.counts1[l] < counts2[l] ? s.counts1[l] : counts2[l];
            sum += WordTerm(s, l, cmin, mean2, err);
        }
        scratch.sum = sum;
        return Finish(s, sum);
    }
    if (s.combiner == Combiner::Geometric) {
        // Every word adds to the sum; no warning can arise (no value is negative).
        const double* f = bkg2.letters;
        const bool letters = !bkg2.model;
        if (letters && s.tables->classes.k == s.k && positions >= 1 && f[0] > 0 && f[1] > 0 && f[2] > 0 && f[3] > 0)
            sum = GeometricSumClasses(s, counts2, positions, f, scratch, present2, present2 ? twice2 : nullptr);
        else if (letters && s.k >= 1 && s.k <= 8)
            sum = GeometricSumLetters(s, counts2, positions, f, scratch, present2);
        else if (!letters && positions >= 1)
            sum = GeometricSumTransitions(s, counts2, positions, bkg2, scratch, present2);
        else {
            FillWordProbTable(bkg2, s.k, probs);
            sum = GeometricSumTable(s, counts2, positions, scratch, present2);
        }
        scratch.sum = sum;
        return Finish(s, sum);
    }
    // Words with cmin below 1 add exactly 0.0: visit only words both sides hold. No value is
    // negative here, so no warning can arise; most words have cmin 1.
    // Their expected counts first, then P(X = 0) of all of them at once (the value of every
    // word with cmin 1), then the sum in word order.
    RoomForSharedWords(s, scratch);
    if (SumsKeptSharedWords(s, nonNegative, scratch, present2)) {
        double* values = RoomForSharedValues(s, scratch, 1);
        const size_t n = SharedWordValuesKept(s, counts2, positions, bkg2, scratch, present2, twice2, values, 1);
        for (size_t i = 0; i < n; ++i) sum += values[i];
        scratch.sum = sum;
        return Finish(s, sum);
    }
    int* shared = scratch.patchedWords.data();
    double* means = scratch.means.data();
    size_t n = 0;
    if (bkg2.model) {
        ForSharedWords(s, counts2, present2, [&](int l) {
            shared[n] = l;
            means[n++] = positions * WordProb(bkg2, l, s.k);
        });
    } else {
        LetterTail tail;
        PrepareLetterTail(tail, bkg2.letters, s.k);
        ForSharedWords(s, counts2, present2, [&](int l) {
            shared[n] = l;
            means[n++] = positions * LetterTailProb(tail, l);
        });
    }
    double* none = scratch.none.data();
    PoissonNoneMany(means, none, n);
    const bool weighted = s.combiner == Combiner::Arithmetic;
    for (size_t i = 0; i < n; ++i) {
        const int l = shared[i];
        const int cmin = s.counts1[l] < counts2[l] ? s.counts1[l] : counts2[l];
        const double v = cmin == 1 ? none[i] : PoissonBelow(cmin, means[i]);
        sum += weighted ? (double)s.weights[l] * v : v;
    }
    scratch.sum = sum;
    return Finish(s, sum);
}

// Queries whose kept sums are added side by side: enough independent chains of additions to
// keep the adder busy while each waits on its last addition.
constexpr size_t kSharedSumGroup = 8;  // four registers of two

void ScoreWindowMany(const ScoreSetup* const* setups, size_t n, const int* counts2, int len2,
                     const Background& bkg2, bool nonNegative, ScoreScratch& scratch, std::string& err,
                     const uint64_t* present2, const uint64_t* twice2, double* scores) {
    size_t member[kSharedSumGroup], count[kSharedSumGroup];
    size_t grouped = 0;
    // The group's sums, each in word order as one query alone adds them. A sum starts at +0.0
    // and so is never -0.0: the zeros after a shorter query's values leave its bits as they are.
    auto addGroup = [&] {
        size_t longest = 0;
        for (size_t j = 0; j < grouped; ++j) longest = std::max(longest, count[j]);
        double* v = scratch.sharedValues.data();
        for (size_t j = 0; j < kSharedSumGroup; ++j)
            for (size_t i = j < grouped ? count[j] : 0; i < longest; ++i) v[i * kSharedSumGroup + j] = 0.0;
        // Two queries a register, in registers throughout.
        __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        for (size_t i = 0; i < longest; ++i) {
            const double* row = v + i * kSharedSumGroup;
            a0 = _mm_add_pd(a0, _mm_loadu_pd(row));
            a1 = _mm_add_pd(a1, _mm_loadu_pd(row + 2));
            a2 = _mm_add_pd(a2, _mm_loadu_pd(row + 4));
            a3 = _mm_add_pd(a3, _mm_loadu_pd(row + 6));
        }
        double sum[kSharedSumGroup];
        _mm_storeu_pd(sum, a0);
        _mm_storeu_pd(sum + 2, a1);
        _mm_storeu_pd(sum + 4, a2);
        _mm_storeu_pd(sum + 6, a3);
        for (size_t j = 0; j < grouped; ++j) {
            scores[member[j]] = Finish(*setups[member[j]], sum[j]);
            if (member[j] == n - 1) scratch.sum = sum[j];
        }
        grouped = 0;
    };
    for (size_t q = 0; q < n; ++q) {
        const ScoreSetup& s = *setups[q];
        if (!SumsKeptSharedWords(s, nonNegative, scratch, present2)) {
            scores[q] = ScoreWindow(s, counts2, len2, bkg2, nonNegative, scratch, err, present2, twice2);
            continue;
        }
        // This query's fresh words and values now, in query order as the kept values require;
        // only the additions wait for the group.
        const double positions = (double)((int64_t)len2 - s.k + 1);
        RoomForSharedWords(s, scratch);
        double* values = RoomForSharedValues(s, scratch, kSharedSumGroup);
        member[grouped] = q;
        count[grouped] = twice2 && s.nvals <= 65536 && QuickPext()
                             ? SharedWordValuesRanked(s, counts2, positions, bkg2, scratch, present2, twice2,
                                                      values + grouped, kSharedSumGroup)
                             : SharedWordValuesKept(s, counts2, positions, bkg2, scratch, present2, twice2,
                                                    values + grouped, kSharedSumGroup);
        if (++grouped == kSharedSumGroup) addGroup();
    }
    if (grouped > 0) addGroup();
}
