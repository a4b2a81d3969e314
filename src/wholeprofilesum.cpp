// The whole-profile and arithmetic sums: only the words both sides hold add (every other word
// adds exactly 0), each its P(X = 0) or, held twice or more by both, P(X < cmin), weighted
// for the arithmetic combiner. One query computes its shared words' values; several queries
// keep each word's value for the window, for the queries after the first that shares it.
#include "src/poissontail.h"
#include "src/stats.h"
#include "src/windowsums.h"

// The set bits of x, counted without the POPCNT instruction (this file runs on any x86-64).
static inline int CountBitsPlain(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return (int)((x * 0x0101010101010101ull) >> 56);
}

size_t SharedWordValuesKept(const ScoreSetup& s, const int* counts2, double positions,
                            const Background& bkg2, ScoreScratch& t, const uint64_t* present2,
                            const uint64_t* givenTwice, double* out, size_t stride) {
    KeptWindowValues& k = t.kept;
    const size_t blocks = s.queryPresent.size();
    const uint64_t* blocks2 = t.windowBlocks;
    if (!Kept(t, KeptWindowValues::kSharedWords, positions, WeightRow())) {
        // Long words: only the blocks the last window set are cleared.
        if (blocks2 && k.done.size() == blocks) {
            for (uint32_t b : k.doneBlocks) k.done[b] = 0;
        } else {
            k.done.assign(blocks, 0);
        }
        k.doneBlocks.clear();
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
    const WeightRow& w = s.weights;
    auto weigh = [weighted, w](size_t l, double v) { return weighted ? (double)w[l] * v : v; };
    // One pass over the blocks: the kept value of every word both sides hold, in word order;
    // the words no query has shared yet (their values are made below and put in their places)
    // and the words both hold twice or more (few: their values come from their counts) listed
    // with their places. A block holds a word or two of both: four values are written whatever
    // it holds (a branch on each block's few words would mostly guess wrong), the rest one by
    // one. A write with no word left lands on the next value's place, or on the one place kept
    // after the last.
    size_t count = 0, nfresh = 0, ntwice = 0;
    ForSharedBlocks(s, present2, blocks2, [&](size_t b, uint64_t shared) {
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
        if (blocks2 && f && k.done[b] == 0) k.doneBlocks.push_back((uint32_t)b);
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
    });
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


double KeptSharedWordSum(const ScoreSetup& s, const int* counts2, double positions, const Background& bkg2,
                         ScoreScratch& t, const uint64_t* present2, const uint64_t* twice2) {
    RoomForSharedWords(s, t);
    double* values = RoomForSharedValues(s, t, 1);
    const size_t n = SharedWordValuesKept(s, counts2, positions, bkg2, t, present2, twice2, values, 1);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) sum += values[i];
    return sum;
}

double SharedWordSum(const ScoreSetup& s, const int* counts2, double positions, const Background& bkg2,
                     ScoreScratch& t, const uint64_t* present2) {
    // No value is negative here, so no warning can arise; most words have cmin 1. Their
    // expected counts first, then P(X = 0) of all of them at once (the value of every word
    // with cmin 1), then the sum in word order.
    RoomForSharedWords(s, t);
    int* shared = t.patchedWords.data();
    double* means = t.means.data();
    size_t n = 0;
    if (bkg2.model) {
        ForSharedWords(s, counts2, present2, [&](int l) {
            shared[n] = l;
            means[n++] = positions * WordProb(bkg2, l, s.k);
        }, present2 ? t.windowBlocks : nullptr);
    } else {
        // The words first, then their counts: most windows of long words share none, and
        // spare the table of last letters.
        ForSharedWords(s, counts2, present2, [&](int l) { shared[n++] = l; }, present2 ? t.windowBlocks : nullptr);
        if (n > 0) {
            LetterTail tail;
            PrepareLetterTail(tail, bkg2.letters, s.k);
            for (size_t i = 0; i < n; ++i) means[i] = positions * LetterTailProb(tail, shared[i]);
        }
    }
    double* none = t.none.data();
    PoissonNoneMany(means, none, n);
    const bool weighted = s.combiner == Combiner::Arithmetic;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const int l = shared[i];
        const int cmin = s.counts1[l] < counts2[l] ? s.counts1[l] : counts2[l];
        const double v = cmin == 1 ? none[i] : cmin == 2 ? PoissonBelowTwo(means[i]) : PoissonBelow(cmin, means[i]);
        sum += weighted ? (double)s.weights[l] * v : v;
    }
    return sum;
}
