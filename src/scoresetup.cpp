#include "src/scoresetup.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "src/markovmodel.h"
#include "src/markovnonesum.h"
#include "src/spacedprob.h"
#include "src/stats.h"

double WordProb(const Background& bkg, int64_t word, int k) {
    if (bkg.model && bkg.runs)
        return bkg.runTables ? SpacedWordProbTabled(word, *bkg.runs, *bkg.runTables)
                             : SpacedWordProbMarkov(word, *bkg.model, *bkg.runs);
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

void MarkCountsAbove(const int* counts, int n, int bound, uint64_t* bits) {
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

// A hash of the weights, to tell another row with the same address from the one tables were
// made from.
static uint64_t WeightsHash(const WeightRow& w, size_t n) {
    // Four lanes, so that the multiplications do not wait on one another.
    uint64_t h[4] = {0x9e3779b97f4a7c15ULL ^ n, 1, 2, 3};
    ForEachWeight(w, n, [&h](size_t l, int v) { h[l & 3] = (h[l & 3] ^ (uint32_t)v) * 0x100000001b3ULL; });
    const uint64_t x = ((h[0] * 31 + h[1]) * 31 + h[2]) * 31 + h[3];
    return x ^ (x >> 29);
}

// The weight tables of s.weights, the same copy as the last setup's when its weights are the
// same row with the same weights.
static std::shared_ptr<const WeightTables> SharedWeightTables(const ScoreSetup& s) {
    static std::mutex lock;
    static std::shared_ptr<const WeightTables> last;
    const bool geometric = s.combiner == Combiner::Geometric;
    const bool doubles = s.k <= 8 || s.bkg1.model != nullptr;
    const size_t n = (size_t)s.nvals;
    const uint64_t hash = s.weights ? WeightsHash(s.weights, n) : 0;
    std::lock_guard<std::mutex> hold(lock);
    if (last && s.weights && last->k == s.k && last->geometric == geometric && last->source == s.weights &&
        last->hash == hash && last->asDoubles.empty() == !doubles)
        return last;
    auto t = std::make_shared<WeightTables>();
    t->k = s.k;
    t->geometric = geometric;
    t->above0 = (bool)s.weights;
    t->source = s.weights;
    t->hash = hash;
    bool same = true;  // every weight is the first
    if (s.weights) {
        if (doubles) {
            t->asDoubles.resize(n);
            ForEachWeight(s.weights, n, [&t](size_t l, int v) { t->asDoubles[l] = v; });
        }
        int low = s.weights[0], high = s.weights[0];
        ForEachWeight(s.weights, n, [&low, &high](size_t, int v) {
            low = std::min(low, v);
            high = std::max(high, v);
        });
        t->notNegative = low >= 0;
        t->above0 = low > 0;
        same = low == high;
    }
    if (s.weights && geometric) {
        BuildCompositionClasses(s.k, t->classes);
        // Integer totals below 2^53: exact in doubles. Under one weight a class's total is
        // that weight times the words it holds.
        std::vector<long long> totals(t->classes.first.size(), 0);
        if (same)
            for (size_t c = 0; c < totals.size(); ++c) totals[c] = (long long)s.weights[0] * t->classes.words[c];
        else
            for (size_t l = 0; l < n; ++l) totals[ClassOfWord(t->classes, l)] += s.weights[l];
        for (long long x : totals) t->classWeights.push_back((double)x);
        if (t->classes.first.size() <= 256)
            for (size_t l = 0; l < n; ++l) t->classOf8.push_back((uint8_t)ClassOfWord(t->classes, l));
        t->commonWeight = same ? s.weights[0] : 0;
    }
    if (s.weights) last = t;
    return t;
}

const MarkovWeightSums* MarkovSumsOf(const WeightTables& t, int order) {
    if (order < 1 || order > 5 || !t.source) return nullptr;
    std::call_once(t.markovOnce[order], [&] {
        auto w = std::make_shared<MarkovWeightSums>();
        MakeMarkovWeightSums(t.source, t.k, order, *w);
        t.markovSums[order] = w;
    });
    return t.markovSums[order].get();
}

void PrepareScoreSetup(ScoreSetup& s) {
    s.nvals = (int)std::pow(4.0, s.k);
    s.queryWords.clear();
    s.queryNegative.clear();
    s.queryPresent.assign((size_t)(s.nvals + 63) / 64, 0);
    // Long words: most of the row is 0, passed over sixteen counts at a time.
    for (int at = 0; at < s.nvals; at += 16) {
        const int end = std::min(at + 16, s.nvals);
        int any = 0;
        for (int l = at; l < end; ++l) any |= s.counts1[l];
        for (int l = at; any != 0 && l < end; ++l)
            if (s.counts1[l] >= 1) {
                s.queryWords.push_back(l);
                s.queryPresent[(size_t)l / 64] |= uint64_t(1) << (l % 64);
            } else if (s.counts1[l] < 0) {
                s.queryNegative.push_back(l);
            }
    }
    s.queryTwice.assign(s.queryPresent.size(), 0);
    s.queryBlocks.assign((s.queryPresent.size() + 63) / 64, 0);
    for (size_t b = 0; b < s.queryPresent.size(); ++b)
        s.queryBlocks[b / 64] |= uint64_t(s.queryPresent[b] != 0) << (b % 64);
    MarkCountsAbove(s.counts1, s.nvals, 1, s.queryTwice.data());
    // Only the words the query holds (or holds below 0) are written: long words leave most
    // of the table as pages never touched.
    ZeroVector(s.counts1Small, (size_t)s.nvals);
    for (int l : s.queryWords) s.counts1Small[(size_t)l] = (uint8_t)(s.counts1[l] < 255 ? s.counts1[l] : 255);
    for (int l : s.queryNegative) s.counts1Small[(size_t)l] = 255;
    s.nwords = 0;
    if (s.weights) ForEachWeight(s.weights, (size_t)s.nvals, [&s](size_t, int v) { s.nwords += v; });
    s.tables = SharedWeightTables(s);
    static std::atomic<uint64_t> made{0};
    s.id = ++made;
}

void FillWordProbTable(const Background& bkg, int k, std::vector<double>& probs) {
    if (bkg.model && bkg.runs) return FillSpacedWordProbTable(*bkg.model, *bkg.runs, probs);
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

