// The geometric sum over letters by distinct values: words of up to 8 letters, under letter
// backgrounds where some expected count is 0 (the composition classes need every one above 0).
#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "src/poissontail.h"
#include "src/windowsums.h"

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
double GeometricSumLetters(const ScoreSetup& s, const int* counts2, double positions,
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

