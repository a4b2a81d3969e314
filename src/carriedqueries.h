// The carried states of many masked queries (geometric combiner, letter backgrounds): what
// each query shares with a window, carried on to the next window by the words that come and go.
#ifndef CARRIEDQUERIES_H
#define CARRIEDQUERIES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/slotclasscounts.h"
#include "src/weightrow.h"

struct ScoreScratch;
struct ScoreSetup;

// A scan of many queries under letters: which queries hold each
// word (once or more, and twice or more), so that a word that comes into the window or leaves
// it changes only the states of the queries that hold it. Query slots 0 .. slots-1.
struct QueryWordSets {
    size_t slots = 0;
    size_t stride = 0;                    // 64-bit blocks per word: (slots + 63) / 64
    std::vector<uint64_t> present, twice; // word l's blocks from l * stride
    std::vector<uint8_t> used;            // per slot: a query has this slot
    WeightRow weights;                    // the weights all the queries share (else no sets)
    std::vector<const ScoreSetup*> bySlot;  // the setup of each slot that has one
    SlotLanes lanes;                      // the other combiners: the class sums' lanes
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

// Brings every query's state to this window, once per window number: from the words whose
// window counts crossed 1 or 2 since the window of the states, each changing only the queries
// that hold the word; or, when the states are of no window or too much changed (a new record),
// made anew from the window's bit sets. Whole-number totals: the order of the steps does not
// matter.
void CarryQueries(const ScoreSetup& s, ScoreScratch& t, const uint64_t* present2,
                  const uint64_t* twice2, size_t nclasses);

#endif
