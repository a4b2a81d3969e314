// The parts the paths of the window score share, and each path's sum: windowscore.cpp chooses
// among them, and only the score's own sources include this header. Every path returns the
// sum that Finish turns into the score.
#ifndef WINDOWSUMS_H
#define WINDOWSUMS_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "src/lettertail.h"
#include "src/poissontail.h"
#include "src/scorescratch.h"
#include "src/scoresetup.h"

// The score from the sum of its words' values.
inline double Finish(const ScoreSetup& s, double sum) {
    switch (s.combiner) {
        case Combiner::WholeProfile: return sum / s.nvals;
        case Combiner::Arithmetic: return sum / (double)s.nwords;
        case Combiner::Geometric: return 1 - std::exp(sum / (double)s.nwords);
    }
    return 0;
}

// Every word one by one (wordbywordsum.cpp), with the warnings of negative values.
double WordByWordSum(const ScoreSetup& s, const int* counts2, double positions, const Background& bkg2,
                     std::string& err);

// Calls visit(b, shared) in increasing order of b for the blocks of 64 words where shared,
// queryPresent[b] & present2[b], may be other than 0: every block, or with `blocks2` (the
// window's block bits and their summary, ScoreScratch::windowBlocks) only those where both
// sides hold words, found from the entries of blocks2 the summary marks (a window of long
// words holds few words in the blocks its queries hold words in).
template <class Visit>
inline void ForSharedBlocks(const ScoreSetup& s, const uint64_t* present2, const uint64_t* blocks2, Visit visit) {
    if (blocks2 == nullptr) {
        for (size_t b = 0; b < s.queryPresent.size(); ++b) visit(b, s.queryPresent[b] & present2[b]);
        return;
    }
    const size_t words = s.queryBlocks.size();
    const uint64_t* summary = blocks2 + words;
    for (size_t i = 0; i < (words + 63) / 64; ++i)
        for (uint64_t u = summary[i]; u; u &= u - 1) {
            const size_t j = i * 64 + (size_t)__builtin_ctzll(u);
            for (uint64_t m = s.queryBlocks[j] & blocks2[j]; m; m &= m - 1) {
                const size_t b = j * 64 + (size_t)__builtin_ctzll(m);
                visit(b, s.queryPresent[b] & present2[b]);
            }
        }
}

// Calls visit(l) for every word l, in increasing order, with a query count and a window
// count of at least 1. `blocks2`: as for ForSharedBlocks.
template <class Visit>
inline void ForSharedWords(const ScoreSetup& s, const int* counts2, const uint64_t* present2, Visit visit,
                           const uint64_t* blocks2 = nullptr) {
    if (present2) {
        ForSharedBlocks(s, present2, blocks2, [&](size_t b, uint64_t m) {
            while (m) {
                visit((int)(b * 64 + (size_t)__builtin_ctzll(m)));
                m &= m - 1;
            }
        });
        return;
    }
    for (int l : s.queryWords)
        if (counts2[l] >= 1) visit(l);
}

// Whether t.kept holds the values `what` of the window being scored; when not, marks them as
// its, for the caller to fill.
bool Kept(ScoreScratch& t, KeptWindowValues::What what, double positions, const WeightRow& weights);

// The bit set of the window's words with a count of at least 2, made once per window number
// (sixteen counts at a time, as PresentWords). Null for a scan of one query, which reads the
// window counts of the shared words instead.
const uint64_t* WindowTwice(ScoreScratch& t, const int* counts2, size_t blocks, int nvals);

// The words whose cmin is not 0, into t.patchedWords: both counts at least 1 (from the bit
// sets; `present2`, when given, is the window's and no window count is below 0), or a count
// below 0.
void CollectPatched(const ScoreSetup& s, const int* counts2, const uint64_t* present2, ScoreScratch& t);

// The value of a patched word of cmin other than 1, with ln(mean) as the closed forms took it
// (NaN where they do not hold) and `none`, the word's ln P(X > 0).
inline double PatchedValue(int cmin, double mean, double logMean, double none) {
    return cmin == 0 ? none : PoissonLogExceedanceGivenLog(cmin, mean, logMean);
}

// The sum of value * weight in word order, `at(l)` giving word l's value. A finite value times
// weight 0 adds a zero, which leaves the sum as it is: when every value is finite, words of
// weight 0 are left out.
template <class At>
inline double WeightedSum(const ScoreSetup& s, bool finite, At at) {
    const WeightRow& weights = s.weights;
    double sum = 0.0;
    for (int l = 0; l < s.nvals; ++l)
        if (!finite || weights[l] != 0) sum += at(l) * (double)weights[l];
    return sum;
}

// The values of the patched words from the expected counts and logarithms `valueOf(l, mean,
// log, none)` gives, cmin 1 many at a time: calls add(l, value) for each.
template <class ValueOf, class Add>
inline void PatchedValues(const ScoreSetup& s, const int* counts2, ScoreScratch& t, ValueOf valueOf,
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

// The geometric sums (one file each). `positions` is the window's number of word positions.
double GeometricSumTable(const ScoreSetup& s, const int* counts2, double positions, ScoreScratch& t,
                         const uint64_t* present2);
double GeometricSumLetters(const ScoreSetup& s, const int* counts2, double positions, const double* letters,
                           ScoreScratch& t, const uint64_t* present2);
double GeometricSumClasses(const ScoreSetup& s, const int* counts2, double positions, const double* letters,
                           ScoreScratch& t, const uint64_t* present2, const uint64_t* givenTwice);
double GeometricSumTransitions(const ScoreSetup& s, const int* counts2, double positions,
                               const Background& bkg2, ScoreScratch& t, const uint64_t* present2);
// Spaced words with the window's run tables (bkg2.runTables): over classes of words of one
// probability where that pays and every value is finite, else GeometricSumTransitions.
double GeometricSumSpacedClasses(const ScoreSetup& s, const int* counts2, double positions,
                                 const Background& bkg2, ScoreScratch& t, const uint64_t* present2);

// The whole-profile and arithmetic sums over the words both sides hold (wholeprofilesum.cpp):
// one query's, computing its values; and one query's among several, from the values kept for
// the window.
double SharedWordSum(const ScoreSetup& s, const int* counts2, double positions, const Background& bkg2,
                     ScoreScratch& t, const uint64_t* present2);
double KeptSharedWordSum(const ScoreSetup& s, const int* counts2, double positions, const Background& bkg2,
                         ScoreScratch& t, const uint64_t* present2, const uint64_t* twice2);

// Room for the words both sides hold (at most every query word) in the working arrays of the
// whole-profile and arithmetic sums.
inline void RoomForSharedWords(const ScoreSetup& s, ScoreScratch& t) {
    if (t.patchedWords.size() < s.queryWords.size()) {
        t.patchedWords.resize(s.queryWords.size());
        t.means.resize(s.queryWords.size());
        t.none.resize(s.queryWords.size());
    }
}

// Room in t.sharedValues for the values of a query among `group` side by side, and the place
// after its last.
inline double* RoomForSharedValues(const ScoreSetup& s, ScoreScratch& t, size_t group) {
    const size_t need = group * (s.queryWords.size() + 1);
    if (t.sharedValues.size() < need) t.sharedValues.resize(need);  // keeps what the group holds
    return t.sharedValues.data();
}

// The values the words both sides hold add to the sum (whole-profile and arithmetic combiners),
// in word order, into out[0], out[stride], ...; returns how many (one more place is written).
// Each word's expected count and P(X = 0) are computed once per window, when a query first
// shares the word, and kept for the other queries: the same values as one query alone.
size_t SharedWordValuesKept(const ScoreSetup& s, const int* counts2, double positions,
                            const Background& bkg2, ScoreScratch& t, const uint64_t* present2,
                            const uint64_t* givenTwice, double* out, size_t stride);

// Many queries (wholeprofilemany.cpp).
// Queries whose kept sums are added side by side: enough independent chains of additions to
// keep the adder busy while each waits on its last addition.
constexpr size_t kSharedSumGroup = 8;  // four registers of two

// Whether PEXT is quick here: a few cycles on Intel since Haswell and on AMD from Zen 3, but
// hundreds on earlier AMD processors, which make it in microcode.
bool QuickPext();

// The values of the words both sides hold, as SharedWordValuesKept writes them, from values made
// once per window for every word the window holds (the same values, word by word). A query's
// words among the window's come from one PEXT a block: the window's words of a block are
// consecutive ranks, so the query's shared words are the set bits of a packed bit set over
// the ranks, about eight blocks of 64 instead of the 64 blocks of all words. The values go to
// out[0], out[kSharedSumGroup], ..., a query's among a group side by side.
__attribute__((target("avx2,bmi,bmi2,popcnt"))) size_t SharedWordValuesRanked(
    const ScoreSetup& s, const int* counts2, double positions, const Background& bkg2, ScoreScratch& t,
    const uint64_t* present2, const uint64_t* twice2, double* out);

// The window's words in word order (their ranks) with their expected counts and values (weighted
// for the arithmetic combiner), kept for the window: k.rankWord, rankBase, rankMean, rankValue.
void RankWindowWords(const ScoreSetup& s, double positions, const Background& bkg2, ScoreScratch& t,
                     const uint64_t* present2);

// Whether SumsByPostings serves these queries: several of one whole-profile or arithmetic
// combiner and one weight row, words of at most 8, values kept for the window, and the
// window's bit sets of words held once and twice.
bool PostingsServe(const ScoreSetup* const* setups, size_t n, bool nonNegative, const ScoreScratch& t,
                   const uint64_t* present2, const uint64_t* twice2);

// The sums of n queries, sums[q] for setups[q], each in word order as one query alone adds it:
// every word the window holds, in word order, adds its value to the sums of the queries that
// hold it (a list per word), so the work follows the (word, query) pairs both hold.
void SumsByPostings(const ScoreSetup* const* setups, size_t n, const int* counts2, double positions,
                    const Background& bkg2, ScoreScratch& t, const uint64_t* present2, const uint64_t* twice2,
                    double* sums);

// Whether SumsByClasses serves these queries: several of one whole-profile or arithmetic
// combiner, one weight row of totals below 2^31 and none below 0, each with its slot in the
// scan's query sets (t.querySets, which carry the classes), letter frequencies all above 0,
// windows of at least one word, and the window's bit sets of words held once and twice.
bool ClassesServe(const ScoreSetup* const* setups, size_t n, bool nonNegative, ScoreScratch& t,
                  const Background& bkg2, double positions, const uint64_t* present2, const uint64_t* twice2);

// The sums of n queries over composition classes (wholeprofileclasses.cpp), sums[q] for
// setups[q]: within kGeometricSumBound of the word-by-word sum, relative, and that sum's bits
// wherever the bound leaves the score near a rounding boundary (NearPrintBoundary).
void SumsByClasses(const ScoreSetup* const* setups, size_t n, const int* counts2, double positions,
                   const Background& bkg2, ScoreScratch& t, const uint64_t* present2, const uint64_t* twice2,
                   double* sums);

// Whether a score v, whose sum lies within `relative` of the word-by-word sum, could print
// otherwise than that sum's score at some number of decimals up to 11: every rounding
// boundary of those lies on the grid of 5e-12, and the interval around v (twice as wide, for
// the rounding of this test) must hold none of them.
bool NearPrintBoundary(double v, double relative);

// The sums of `grouped` queries (at most kSharedSumGroup) whose values lie side by side in
// `values` (value i of the group's query j at i * kSharedSumGroup + j, count[j] of them), into
// sums[j], each in word order as one query alone adds it. Writes zeros after the shorter ones.
void SumSideBySide(double* values, const size_t* count, size_t grouped, double* sums);

#endif
