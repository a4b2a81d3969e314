// The whole-profile and arithmetic sums of many queries: their values gathered from the
// window's ranked words with PEXT, and the sums of a group of queries added side by side.
#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "common/cpufeatures.h"
#include "src/poissontail.h"
#include "src/stats.h"
#include "src/windowsums.h"

bool QuickPext() {
    static const bool quick = HaveAvx2() && !__builtin_cpu_is("amdfam15h") &&
                              !__builtin_cpu_is("amdfam17h");
    return quick;
}

void RankWindowWords(const ScoreSetup& s, double positions, const Background& bkg2, ScoreScratch& t,
                     const uint64_t* present2) {
    KeptWindowValues& k = t.kept;
    const size_t blocks = s.queryPresent.size();
    const bool weighted = s.combiner == Combiner::Arithmetic;
    if (Kept(t, KeptWindowValues::kRankedWords, positions, weighted ? s.weights : WeightRow())) return;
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

__attribute__((target("avx2,bmi,bmi2,popcnt"))) size_t SharedWordValuesRanked(
    const ScoreSetup& s, const int* counts2, double positions, const Background& bkg2, ScoreScratch& t,
    const uint64_t* present2, const uint64_t* twice2, double* out) {
    KeptWindowValues& k = t.kept;
    const size_t blocks = s.queryPresent.size();
    const bool weighted = s.combiner == Combiner::Arithmetic;
    RankWindowWords(s, positions, bkg2, t, present2);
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
        for (uint64_t m = packed[j]; m; m &= m - 1) out[count++ * kSharedSumGroup] = value[j * 64 + (size_t)__builtin_ctzll(m)];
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
            out[place * kSharedSumGroup] = weighted ? (double)s.weights[l] * v : v;
        }
    }
    return count;
}


void SumSideBySide(double* values, const size_t* count, size_t grouped, double* sums) {
    // A sum starts at +0.0 and so is never -0.0: the zeros after a shorter query's values
    // leave its bits as they are.
    size_t longest = 0;
    for (size_t j = 0; j < grouped; ++j) longest = std::max(longest, count[j]);
    double* v = values;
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
    for (size_t j = 0; j < grouped; ++j) sums[j] = sum[j];
}
