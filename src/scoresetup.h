// What a window score takes from the query and the weights, fixed for a run: the setup, the
// weight tables the queries of one weight row share, the bit sets of the words a count row
// holds, and the word probabilities of a background.
#ifndef SCORESETUP_H
#define SCORESETUP_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/zeroedvector.h"
#include "src/compositionclass.h"
#include "src/weightrow.h"

struct MarkovModel;
struct SpacedRunTables;
struct MarkovWeightSums;

enum class Combiner { WholeProfile, Geometric, Arithmetic };

// A background: four letter frequencies, or a Markov model.
struct Background {
    const double* letters = nullptr;
    const MarkovModel* model = nullptr;
    // Spaced words under the Markov model: the lengths of the pattern's runs of match
    // positions, first run first (see spacedprob.h). Null: contiguous words.
    const std::vector<int>* runs = nullptr;
    // With runs: the window's run probabilities, filled from `model` (null: taken from the
    // model word by word, with the same bits).
    const SpacedRunTables* runTables = nullptr;
};

double WordProb(const Background& bkg, int64_t word, int k);

// What the scoring takes from the weights alone. The queries of a run with the same weights
// share one copy, so that many queries taking turns on a window read the same memory.
struct WeightTables {
    int k = -1;
    bool geometric = false;
    // The row they were made from and a hash of its weights, to tell whether another setup's
    // weights are the same (a copy of 4^k weights would cost as much as the row).
    WeightRow source;
    uint64_t hash = 0;
    // The weights, converted once: for words of at most 8 and Markov backgrounds only, whose
    // sums read every word's weight; the other sums convert the few weights they read.
    std::vector<double> asDoubles;
    // The geometric combiner: the words' composition classes and each class's weight total.
    CompositionClasses classes;
    std::vector<double> classWeights;
    std::vector<uint8_t> classOf8;       // the classes as bytes, when there are at most 256
    int commonWeight = 0;                // every word's weight, when all are the same (else 0)
    bool notNegative = true;
    bool above0 = false;                 // every weight is above 0
    // The geometric combiner under Markov models: the weights summed by contexts and
    // transitions (markovnonesum.h), per model order, made when first asked for.
    mutable std::once_flag markovOnce[6];
    mutable std::shared_ptr<const MarkovWeightSums> markovSums[6];
};

// The sums of t's weights for words of t.k letters under a model of `order`; null for an
// order outside 1 to 5 or tables without weights.
const MarkovWeightSums* MarkovSumsOf(const WeightTables& t, int order);

// Everything about the scoring that stays fixed for a run.
struct ScoreSetup {
    Combiner combiner = Combiner::WholeProfile;
    int k = 0;
    int nvals = 1;                  // 4^k words
    const int* counts1 = nullptr;   // query row
    int len1 = 0;
    Background bkg1;                // query background (its expected counts appear in warnings)
    WeightRow weights;              // weight row of the masked combiners
    long long nwords = 0;           // weight total, in 64 bits
    std::vector<int> queryWords;    // words whose query count is at least 1, in index order
    std::vector<uint64_t> queryPresent;  // the same words as a bit set: bit l % 64 of entry l / 64
    std::vector<int> queryNegative;      // words whose query count is below 0
    ZeroedVector<uint8_t> counts1Small;  // the query counts from 0 to 254; 255: look in counts1
    // Words whose query count is at least 2, as queryPresent: a word both sides hold takes its
    // counts only when both hold it twice or more (else its cmin is 1).
    std::vector<uint64_t> queryTwice;
    // Bit b of queryBlocks[b / 64]: queryPresent[b] is not 0 (long words look at those blocks only).
    std::vector<uint64_t> queryBlocks;
    std::shared_ptr<const WeightTables> tables;  // never null after PrepareScoreSetup
    // Which of a scratch's carried query states is this query's (-1: none): a scan numbers its
    // queries so that what each shares with a window is carried on to the next window.
    int slot = -1;
    // Made anew by every PrepareScoreSetup: what was made for a setup (lists of the queries
    // that hold each word) knows it from another at the same address.
    uint64_t id = 0;
};

// The bit set of the words among counts[0 .. n-1] with a count of at least 1, laid out as
// queryPresent. Returns whether any count is below 0.
bool PresentWords(const int* counts, int n, std::vector<uint64_t>& bits);

// Sets bit l % 64 of bits[l / 64] (zeroed beforehand) for every count above `bound`.
void MarkCountsAbove(const int* counts, int n, int bound, uint64_t* bits);

// Fills nvals, queryWords, queryPresent and nwords from k, counts1 and weights.
void PrepareScoreSetup(ScoreSetup& s);

// Probabilities of all 4^k words, each computed in the same multiplication order as the
// word-by-word functions, so every entry is bit for bit the same.
void FillWordProbTable(const Background& bkg, int k, std::vector<double>& probs);

#endif
