// The working space of the window score, kept from window to window: the values of a window
// that do not depend on the query, and each path's buffers.
#ifndef SCORESCRATCH_H
#define SCORESCRATCH_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/carriedqueries.h"
#include "src/compositionclass.h"
#include "src/spacedclasses.h"
#include "src/markovnonesum.h"
#include "src/slotclasscounts.h"

// The values of a window that do not depend on the query, kept from one query to the next.
struct KeptWindowValues {
    enum What { kNothing, kLetterClasses, kMarkovWords, kSharedWords, kRankedWords };
    uint64_t window = 0;            // the window they belong to
    What what = kNothing;
    double positions = 0;
    WeightRow weights;              // the weights of noneSum
    double letters[4] = {0, 0, 0, 0};  // the letter frequencies of the class values
    bool finite = false;            // every class value is finite
    ClassValues classes;            // geometric, letters: per composition class
    std::vector<double> classStep;  // per class: ln P(X > 1) - ln P(X > 0)
    std::vector<uint8_t> stepMade;  // per class: its step is made (else it is 0)
    std::vector<uint8_t> classMade; // per class: its values in `classes` are made
    std::vector<uint32_t> madeClasses;  // the classes made one by one for this window
    bool allMade = false;           // every class's values were made at once
    std::vector<double> means, none, logs;  // geometric, Markov: per word
    double noneSum = 0;             // the sum of weight * ln P(X > 0) over every word
    bool valuesIn = false;          // none, logs and noneSum are in (else noneSum is -inf)
    std::vector<double> lnP;
    double letterTail[256];         // the other combiners: products of the last letters
    int letterTailDepth = -1;       // -1: not made for this window
    std::vector<uint64_t> done;     // the other combiners: words whose values below are in
    std::vector<uint32_t> doneBlocks;  // with windowBlocks: the blocks of done that may be set
    std::vector<double> wordMean, wordNone;
    // The other combiners, many queries: every word the window holds, in word order (its rank),
    // with its expected count and its value (weighted for the arithmetic combiner), and the
    // rank of the first word of each block of 64.
    std::vector<uint32_t> rankWord;
    std::vector<double> rankMean, rankValue;
    std::vector<uint32_t> rankBase;
};

struct ScoreSetup;

// The whole-profile and arithmetic sums of many queries: for every word, the queries (by their
// place in `setups`) that hold it, with their counts from 0 to 254 (255: look in counts1).
struct QueryPostings {
    std::vector<uint64_t> setups;           // the ids of the queries the lists were made for
    std::vector<uint32_t> start;            // word l's entries: start[l] .. start[l + 1]
    std::vector<uint32_t> query;
    std::vector<uint8_t> small;
    std::vector<double> sums;               // per query, while a window is summed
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
    MarkovNoneScratch markovNone;    // geometric, Markov: the closed sum of the window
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
    // Long words: set by the scan beside present2 for the window being scored, bit b of
    // windowBlocks[b / 64] tells whether present2[b] is not 0 (or may be left 0 where no query
    // holds words), followed by the summary of those entries, bit j telling whether entry j is
    // not 0 (as the window counter keeps them), so that only the blocks both sides hold words
    // in are read. Null: every block is read.
    const uint64_t* windowBlocks = nullptr;
    uint64_t twiceWindow = 0;        // the window twice2 belongs to (0: none)
    // Kept whole-profile and arithmetic sums: where a query's words first shared in the window
    // go among its values, and its words held twice or more by both with their places.
    std::vector<uint32_t> freshAt, twiceWords, twiceAt;
    std::vector<int64_t> classTotals;  // geometric, letters: weight totals of words of cmin 1
    // Kept sums of several queries: the values each adds, in word order, interleaved (value i
    // of the group's query j at i * group + j) so that their sums run side by side.
    std::vector<double> sharedValues;
    QueryPostings postings;
    // With many queries (querySets, set by the scan): every query's state, by slot, for window
    // carriedWindow, carried on from window to window by the words whose counts crossed 1 or 2;
    // the bit sets of that window.
    const QueryWordSets* querySets = nullptr;
    std::vector<CarriedQuery> carried;
    uint64_t carriedWindow = 0;
    std::vector<uint64_t> carriedPresent, carriedTwice;
    // The whole-profile and arithmetic sums of such queries, by composition class.
    SlotClassCounts classCounts;
    // Geometric sums of spaced words under a Markov background, by classes of words.
    SpacedClassValues spaced;
};

#endif
