// The whole-profile and arithmetic sums of many queries under letters, by composition class:
// every slot's words of cmin 1 counted (weight totals) per class, all slots of a class side by
// side, carried from window to window by the words that come and go; a window's sums are then
// one dense product of the counts and the classes' values.
#ifndef SLOTCLASSCOUNTS_H
#define SLOTCLASSCOUNTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/weightrow.h"

struct QueryWordSets;
struct ScoreSetup;

#include "src/compositionclass.h"

// The slots that have queries as dense lanes, in slot order (a scan of one strand numbers only
// every other slot), and what the class sums read of them: which lanes hold each word once or
// more and twice or more (word l's blocks of 64 lanes from l * stride), and the lanes that hold
// each word twice or more with their counts (word l's at twiceStart[l] .. twiceStart[l + 1]).
struct SlotLanes {
    size_t lanes = 0, stride = 0;
    std::vector<uint32_t> laneOf;  // per slot; UINT32_MAX: no query
    std::vector<uint64_t> present, twice;
    std::vector<uint32_t> twiceStart, twiceLane;
    std::vector<int32_t> twiceCount;
    CompositionClasses classes;     // of the queries' words, for words of 1 to 8 (else k is -1)
    int64_t largestClassTotal = 0;  // the largest weight total of a lane's words of one class
};
// The set bits of a[0 .. n-1], or with b of a[i] ^ b[i] (POPCNT where the machine has it).
size_t BitsIn(const uint64_t* a, const uint64_t* b, size_t n);

// Fills `lanes` from the slots of `qs` that have setups.
void BuildSlotLanes(const QueryWordSets& qs, SlotLanes& lanes);

struct SlotClassCounts {
    size_t row = 0;                   // lanes rounded up to 32: class c's lane q at c * row + q
    // The weight totals (counts, without weights): bytes where every total fits one, the
    // vectors then holding four times the slots.
    bool narrow = false;
    std::vector<uint8_t> once8;
    std::vector<int32_t> once32;
    std::vector<int64_t> classTotal;  // per class, over every slot (0: the class adds nothing)
    const SlotLanes* of = nullptr;    // the lanes they count
    uint64_t window = 0;              // the window the counts are of (0: none)
    size_t windowWords = 0;           // the words that window holds
    std::vector<uint64_t> present, twice;  // that window's bit sets
    std::vector<double> means, none, two, probs, sums;  // per class, and per slot: working space
    std::vector<uint32_t> counted;
    std::vector<const ScoreSetup*> served;  // the setups last found to be served,
    std::vector<uint32_t> servedSlot, servedWords;  // with their lanes and numbers of words
    const QueryWordSets* servedSets = nullptr;       // in these sets
};

// Brings the counts to window number `window` with bit sets present2 and twice2 (`blocks`
// blocks of 64 words): each word whose window count crossed 0 and 1 changes the lanes that
// hold it, one that crossed 1 and 2 those that hold it twice; from nothing when that is less
// work. Whole numbers: the order of the steps does not matter.
void CarrySlotClassCounts(const SlotLanes& qs, const WeightRow& w, uint64_t window, const uint64_t* present2,
                          const uint64_t* twice2, size_t blocks, SlotClassCounts& c);

// sums[q] = the sum over classes c, in increasing order, of value[c] times lane q's count, for
// every lane that has a query (the lanes past them, to the row's end, may be left as they are), each step a fused multiply-add (the classes no lane counts are left out:
// each would add +0.0). Four lanes a vector where the machine has AVX2 and FMA, the same steps
// (the same bits) elsewhere.
void SlotClassSums(SlotClassCounts& c, size_t nclasses, const double* value, double* sums);

#endif
