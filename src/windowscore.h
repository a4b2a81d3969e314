// Window scores: the per-word Poisson values of a window combined into one number, by the
// whole-profile mean, the weighted geometric or the weighted arithmetic combiner.
#ifndef WINDOWSCORE_H
#define WINDOWSCORE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/compositionclass.h"

struct MarkovModel;

enum class Combiner { WholeProfile, Geometric, Arithmetic };

// A background: four letter frequencies, or a Markov model.
struct Background {
    const double* letters = nullptr;
    const MarkovModel* model = nullptr;
};

double WordProb(const Background& bkg, int64_t word, int k);

// What the scoring takes from the weights alone. The queries of a run with the same weights
// share one copy, so that many queries taking turns on a window read the same memory.
struct WeightTables {
    int k = -1;
    bool geometric = false;
    std::vector<int> weights;            // a copy, to tell whether other weights are the same
    std::vector<double> asDoubles;       // the weights, converted once
    std::vector<int> weightedWords;      // words whose weight is not 0, in index order
    // The geometric combiner: the words' composition classes and each class's weight total.
    CompositionClasses classes;
    std::vector<double> classWeights;
    std::vector<uint8_t> classOf8;       // the classes as bytes, when there are at most 256
    int commonWeight = 0;                // every word's weight, when all are the same (else 0)
    bool notNegative = true;
    bool above0 = false;                 // every weight is above 0
};

// Everything about the scoring that stays fixed for a run.
struct ScoreSetup {
    Combiner combiner = Combiner::WholeProfile;
    int k = 0;
    int nvals = 1;                  // 4^k words
    const int* counts1 = nullptr;   // query row
    int len1 = 0;
    Background bkg1;                // query background (its expected counts appear in warnings)
    const int* weights = nullptr;   // weight row of the masked combiners
    long long nwords = 0;           // weight total, in 64 bits
    std::vector<int> queryWords;    // words whose query count is at least 1, in index order
    std::vector<uint64_t> queryPresent;  // the same words as a bit set: bit l % 64 of entry l / 64
    std::vector<int> queryNegative;      // words whose query count is below 0
    std::vector<uint8_t> counts1Small;   // the query counts from 0 to 254; 255: look in counts1
    // Words whose query count is at least 2, as queryPresent: a word both sides hold takes its
    // counts only when both hold it twice or more (else its cmin is 1).
    std::vector<uint64_t> queryTwice;
    std::shared_ptr<const WeightTables> tables;  // never null after PrepareScoreSetup
    // Which of a scratch's carried query states is this query's (-1: none): a scan numbers its
    // queries so that what each shares with a window is carried on to the next window.
    int slot = -1;
};

// The bit set of the words among counts[0 .. n-1] with a count of at least 1, laid out as
// queryPresent. Returns whether any count is below 0.
bool PresentWords(const int* counts, int n, std::vector<uint64_t>& bits);

// Fills nvals, queryWords, queryPresent and nwords from k, counts1 and weights.
void PrepareScoreSetup(ScoreSetup& s);

// The values of a window that do not depend on the query, kept from one query to the next.
struct KeptWindowValues {
    enum What { kNothing, kLetterClasses, kMarkovWords, kSharedWords, kRankedWords };
    uint64_t window = 0;            // the window they belong to
    What what = kNothing;
    double positions = 0;
    const int* weights = nullptr;   // the weights of noneSum
    double letters[4] = {0, 0, 0, 0};  // the letter frequencies of the class values
    bool finite = false;            // every class value is finite
    ClassValues classes;            // geometric, letters: per composition class
    std::vector<double> classStep;  // per class: ln P(X > 1) - ln P(X > 0)
    std::vector<double> means, none, logs;  // geometric, Markov: per word
    double noneSum = 0;             // the sum of weight * ln P(X > 0) over every word
    bool valuesIn = false;          // none, logs and noneSum are in (else noneSum is -inf)
    std::vector<double> lnP;
    double letterTail[256];         // the other combiners: products of the last letters
    int letterTailDepth = -1;       // -1: not made for this window
    std::vector<uint64_t> done;     // the other combiners: words whose values below are in
    std::vector<double> wordMean, wordNone;
    // The other combiners, many queries: every word the window holds, in word order (its rank),
    // with its expected count and its value (weighted for the arithmetic combiner), and the
    // rank of the first word of each block of 64.
    std::vector<uint32_t> rankWord;
    std::vector<double> rankMean, rankValue;
    std::vector<uint32_t> rankBase;
};

// A scan of many queries with the geometric combiner under letters: which queries hold each
// word (once or more, and twice or more), so that a word that comes into the window or leaves
// it changes only the states of the queries that hold it. Query slots 0 .. slots-1.
struct QueryWordSets {
    size_t slots = 0;
    size_t stride = 0;                    // 64-bit blocks per word: (slots + 63) / 64
    std::vector<uint64_t> present, twice; // word l's blocks from l * stride
    std::vector<uint8_t> used;            // per slot: a query has this slot
    const int* weights = nullptr;         // the weights all the queries share (else no sets)
};
// Fills `sets` from the queries' setups (each with its slot; null entries are skipped). Queries
// of other weights than the first's get no slot in the sets.
void BuildQueryWordSets(const std::vector<const ScoreSetup*>& setups, QueryWordSets& sets);

// What one query shares with a window: its weight total of the words of cmin 1 in each class,
// and the words both sides hold twice or more, in word order.
struct CarriedQuery {
    std::vector<int64_t> once;
    std::vector<uint32_t> twice;
};

// Working space of ScoreWindow, kept from window to window.
struct ScoreScratch {
    // The window being scored, numbered by whoever builds window backgrounds: values that do
    // not depend on the query are computed once per number and kept while it stays. 0, as a
    // fresh scratch has it, keeps nothing.
    uint64_t window = 0;
    // Whether the words' values of the whole-profile and arithmetic sums are kept for other
    // queries: it costs one query alone a little, so only a scan of several sets it.
    bool keepWordValues = false;
    KeptWindowValues kept;
    double sum = 0;                  // the sum the last score was finished from
    std::vector<double> probs;       // word probabilities of the window
    // Geometric sums. Under letters: the distinct word probabilities of each word length, and
    // the number of every word's probability among them.
    std::vector<double> levelValues[2];
    std::vector<uint32_t> levelIds[2];
    std::vector<uint32_t> pairIds;   // value number * 4 + letter -> value number one letter longer
    std::vector<double> candidates;  // products of a length's values with the letters
    std::vector<uint32_t> slotOwner, candSlot, candRep, candNumber;  // numbering them
    std::vector<double> means;       // expected counts of the words (under letters, by pair)
    std::vector<double> none;        // their ln P(X > 0) (under letters, then the patched words')
    std::vector<int> patchedWords;   // words whose cmin is not 0 (or, summing only words both
                                     // sides hold, those words): the first npatched
    size_t npatched = 0;
    std::vector<double> logs;        // ln of those counts, where the closed forms took it
    std::vector<double> onceMeans, onceLogs, onceValues;  // patched words with cmin 1: their
    std::vector<int> onceAt;                   // counts, logs, ln P(X > 1) and words
    std::vector<uint32_t> valueAt;   // where each word's value is
    std::vector<uint64_t> present2;  // words of the window with a count of at least 1
    std::vector<uint64_t> twice2;    // words of the window with a count of at least 2
    uint64_t twiceWindow = 0;        // the window twice2 belongs to (0: none)
    // Kept whole-profile and arithmetic sums: where a query's words first shared in the window
    // go among its values, and its words held twice or more by both with their places.
    std::vector<uint32_t> freshAt, twiceWords, twiceAt;
    std::vector<int64_t> classTotals;  // geometric, letters: weight totals of words of cmin 1
    // Kept sums of several queries: the values each adds, in word order, interleaved (value i
    // of the group's query j at i * group + j) so that their sums run side by side.
    std::vector<double> sharedValues;
    // With many queries (querySets, set by the scan): every query's state, by slot, for window
    // carriedWindow, carried on from window to window by the words whose counts crossed 1 or 2;
    // the bit sets of that window.
    const QueryWordSets* querySets = nullptr;
    std::vector<CarriedQuery> carried;
    uint64_t carriedWindow = 0;
    std::vector<uint64_t> carriedPresent, carriedTwice;
};

// The score of one window. Warnings are appended to `err`. When `nonNegative` (every count the
// window background was built from is at least 0, so every expected count is finite and not
// negative) words that add exactly 0 are skipped and every probability comes from one table;
// otherwise every word is computed one by one. `present2`, when given, is the bit set of the
// words whose window count is at least 1 (as queryPresent): the words both sides hold are then
// found by intersecting the two sets instead of looking up every query word; the same words
// are visited in the same order. The geometric combiner takes it only from a window with no
// count below 0.
// Every fast path gives the bits of the word-by-word sum except the geometric one where every
// expected count is above 0: it sums by composition class (letters) or from per-transition
// logarithms (Markov), adding the same terms in another order from values that may differ in
// their last bits, and stays within kGeometricSumBound of the word-by-word sum, relative.
constexpr double kGeometricSumBound = 1e-12;
// `twice2`, when given with present2, is the same for the words whose window count is at least
// 2; it spares finding them, and lets a numbered query carry its shared words from window to
// window.
double ScoreWindow(const ScoreSetup& s, const int* counts2, int len2, const Background& bkg2,
                   bool nonNegative, ScoreScratch& scratch, std::string& err,
                   const uint64_t* present2 = nullptr, const uint64_t* twice2 = nullptr);

// The scores of one window against n queries, scores[i] for setups[i]: for every query the
// bits ScoreWindow gives, called for the queries in turn on the same scratch. Where values are
// kept for several queries (whole-profile and arithmetic combiners), the sums of a few queries
// are added side by side instead of one after another.
void ScoreWindowMany(const ScoreSetup* const* setups, size_t n, const int* counts2, int len2,
                     const Background& bkg2, bool nonNegative, ScoreScratch& scratch, std::string& err,
                     const uint64_t* present2, const uint64_t* twice2, double* scores);

// Probabilities of all 4^k words, each computed in the same multiplication order as the
// word-by-word functions, so every entry is bit for bit the same.
void FillWordProbTable(const Background& bkg, int k, std::vector<double>& probs);

#endif
