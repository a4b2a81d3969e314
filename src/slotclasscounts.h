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

struct CompositionClasses;
struct QueryWordSets;
struct ScoreSetup;

struct SlotClassCounts {
    size_t row = 0;                   // slots rounded up to 32: class c's slot q at c * row + q
    // The weight totals (counts, without weights): bytes where every total fits one, the
    // vectors then holding four times the slots.
    bool narrow = false;
    std::vector<uint8_t> once8;
    std::vector<int32_t> once32;
    std::vector<int64_t> classTotal;  // per class, over every slot (0: the class adds nothing)
    uint64_t window = 0;              // the window the counts are of (0: none)
    std::vector<uint64_t> present, twice;  // that window's bit sets
    std::vector<double> means, none, two, probs, sums;  // per class, and per slot: working space
    std::vector<uint32_t> counted;
    std::vector<const ScoreSetup*> served;  // the setups last found to be served,
    std::vector<uint32_t> servedSlot, servedWords;  // with their slots and numbers of words
};

// Brings the counts to window number `window` with bit sets present2 and twice2 (`blocks`
// blocks of 64 words): each word whose window count crossed 0 and 1 changes the slots that
// hold it, one that crossed 1 and 2 those that hold it twice; from nothing when that is less
// work. Whole numbers: the order of the steps does not matter.
void CarrySlotClassCounts(const QueryWordSets& qs, const CompositionClasses& classes, const WeightRow& w,
                          uint64_t window, const uint64_t* present2, const uint64_t* twice2, size_t blocks,
                          SlotClassCounts& c);

// sums[q] = the sum over classes c, in increasing order, of value[c] times slot q's count, for
// every slot of c.row (the classes no slot counts are left out: each would add +0.0). Four
// slots a vector where the machine has AVX2, the same steps (the same bits) elsewhere.
void SlotClassSums(SlotClassCounts& c, size_t nclasses, const double* value, double* sums);

#endif
