// Which sum a window's score takes, in the file named: "bits" is the bits of the word-by-word
// sum, "1e-12" within kGeometricSumBound of it (relative; a sum of -inf or NaN is exact). The
// scorers: wordscan (whole profile), wordscan_masked (geometric), wordscan_masked_mean
// (arithmetic). "Several queries": a scan that keeps the window's values for its queries.
//
// scorer     when                                          path (file)                       bound
// any        a count of the window background below 0      WordByWordSum (wordbywordsum)     itself
// wordscan,  one query                                     SharedWordSum (wholeprofilesum)   bits
//   _mean    several queries, ScoreWindow                  KeptSharedWordSum (same)          bits
//            several, ScoreWindowMany, letters all above   SumsByClasses                     1e-12
//              0, k <= 8, windows of a word or more, the     (wholeprofileclasses,           (bits
//              scan's query sets (made for --digits up to    slotclasscounts)                near a
//              11), weights 0 to 2^31 with a total above 0                                   boundary)
//            several, ScoreWindowMany, k <= 8, values kept,  SumsByPostings                    bits
//              the window's words held twice given           (wholeprofilepostings)
//            several, ScoreWindowMany, k <= 8, quick PEXT  SharedWordValuesRanked            bits
//              (AVX2, not AMD family 15h or 17h)             (wholeprofilemany)
//            several, ScoreWindowMany, otherwise           SharedWordValuesKept              bits
//                                                            (wholeprofilesum)
//              (eight queries' sums side by side)          SumSideBySide (wholeprofilemany)
// _masked    letters, every expected count above 0         GeometricSumClasses               1e-12
//              (many numbered queries: states carried)       (geometricclasses,
//                                                            carriedqueries)
//            letters, k <= 8, some expected count 0 (or    GeometricSumLetters              bits
//              a class value not finite)                     (geometricletters)
//            Markov, spaced words with the window's run    GeometricSumSpacedClasses         1e-12
//              tables, windows at least a word long          (geometricspaced)
//            Markov, windows at least a word long          GeometricSumTransitions           1e-12
//              (mostly one weight, no probability 0:         (geometricmarkov;
//              the closed sum)                               markovnonesum)
//            otherwise (letters k > 8, Markov windows      GeometricSumTable                 bits
//              shorter than a word)                          (geometrictable)
//
// The many-at-once Poisson values take AVX2 where the machine has it, with the same bits. With
// the counter's block bits and their summary (ScoreScratch::windowBlocks, long words, kept by the
// counter only where the queries hold words) the words both sides hold
// are found from only the blocks where both hold words, in word order: the same terms, the same bits.
#include "src/windowscore.h"

#include <immintrin.h>

#include "common/cpufeatures.h"
#include "src/windowsums.h"

// scores[q] = sums[q] / by: four at a time where the machine has AVX2 (each an IEEE division,
// the same bits).
__attribute__((target("avx2"))) static size_t DivideAllAvx2(const double* sums, size_t n, double by, double* scores) {
    const __m256d d = _mm256_set1_pd(by);
    size_t q = 0;
    for (; q + 4 <= n; q += 4) _mm256_storeu_pd(scores + q, _mm256_div_pd(_mm256_loadu_pd(sums + q), d));
    return q;
}

static void DivideAll(const double* sums, size_t n, double by, double* scores) {
    for (size_t q = HaveAvx2() ? DivideAllAvx2(sums, n, by, scores) : 0; q < n; ++q) scores[q] = sums[q] / by;
}

// Whether ScoreWindow takes the kept values of SharedWordValuesKept for this query.
static inline bool SumsKeptSharedWords(const ScoreSetup& s, bool nonNegative, const ScoreScratch& t,
                                       const uint64_t* present2) {
    return nonNegative && s.combiner != Combiner::Geometric && present2 && t.window != 0 && t.keepWordValues;
}

double ScoreWindow(const ScoreSetup& s, const int* counts2, int len2, const Background& bkg2,
                   bool nonNegative, ScoreScratch& scratch, std::string& err,
                   const uint64_t* present2, const uint64_t* twice2) {
    const double positions = (double)((int64_t)len2 - s.k + 1);
    double sum;
    if (!nonNegative) {
        sum = WordByWordSum(s, counts2, positions, bkg2, err);
    } else if (s.combiner == Combiner::Geometric) {
        // Every word adds to the sum; no warning can arise (no value is negative).
        const double* f = bkg2.letters;
        const bool letters = !bkg2.model;
        if (letters && s.tables->classes.k == s.k && positions >= 1 && f[0] > 0 && f[1] > 0 && f[2] > 0 && f[3] > 0)
            sum = GeometricSumClasses(s, counts2, positions, f, scratch, present2, present2 ? twice2 : nullptr);
        else if (letters && s.k >= 1 && s.k <= 8)
            sum = GeometricSumLetters(s, counts2, positions, f, scratch, present2);
        else if (!letters && positions >= 1 && bkg2.runs && bkg2.runTables)
            sum = GeometricSumSpacedClasses(s, counts2, positions, bkg2, scratch, present2);
        else if (!letters && positions >= 1)
            sum = GeometricSumTransitions(s, counts2, positions, bkg2, scratch, present2);
        else {
            FillWordProbTable(bkg2, s.k, scratch.probs);
            sum = GeometricSumTable(s, counts2, positions, scratch, present2);
        }
    } else if (SumsKeptSharedWords(s, nonNegative, scratch, present2)) {
        // Words with cmin below 1 add exactly 0.0: only words both sides hold are visited.
        sum = KeptSharedWordSum(s, counts2, positions, bkg2, scratch, present2, twice2);
    } else {
        sum = SharedWordSum(s, counts2, positions, bkg2, scratch, present2);
    }
    scratch.sum = sum;
    return Finish(s, sum);
}

void ScoreWindowMany(const ScoreSetup* const* setups, size_t n, const int* counts2, int len2,
                     const Background& bkg2, bool nonNegative, ScoreScratch& scratch, std::string& err,
                     const uint64_t* present2, const uint64_t* twice2, double* scores) {
    const double positions = (double)((int64_t)len2 - setups[0]->k + 1);
    const bool byClasses = ClassesServe(setups, n, nonNegative, scratch, bkg2, positions, present2, twice2);
    if (byClasses || PostingsServe(setups, n, nonNegative, scratch, present2, twice2)) {
        std::vector<double>& sums = scratch.postings.sums;
        sums.resize(n);
        (byClasses ? SumsByClasses : SumsByPostings)(setups, n, counts2, positions, bkg2, scratch, present2, twice2,
                                                     sums.data());
        if (byClasses) {
            // One combiner and one weight row: one divisor for all (Finish's, the same bits).
            const double by = setups[0]->combiner == Combiner::WholeProfile ? (double)setups[0]->nvals
                                                                             : (double)setups[0]->nwords;
            DivideAll(sums.data(), n, by, scores);
        } else {
            for (size_t q = 0; q < n; ++q) scores[q] = Finish(*setups[q], sums[q]);
        }
        scratch.sum = sums[n - 1];
        return;
    }
    size_t member[kSharedSumGroup], count[kSharedSumGroup];
    size_t grouped = 0;
    auto addGroup = [&] {
        double sum[kSharedSumGroup];
        SumSideBySide(scratch.sharedValues.data(), count, grouped, sum);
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
                                                      values + grouped)
                             : SharedWordValuesKept(s, counts2, positions, bkg2, scratch, present2, twice2,
                                                    values + grouped, kSharedSumGroup);
        if (++grouped == kSharedSumGroup) addGroup();
    }
    if (grouped > 0) addGroup();
}
