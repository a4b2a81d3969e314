// The indexed search of overlapfind: the pairs whose best overlap exceeds factor * the shorter
// length, found without comparing every pair, and written in pair order as they are settled.
#ifndef REGIONS_OVERLAPINDEX_H
#define REGIONS_OVERLAPINDEX_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Counters of one indexed search, for benchmarks and tests.
struct OverlapIndexStats {
    uint64_t levels = 0;    // key lengths in use (one unless some region is very short)
    uint64_t keys = 0;      // strings (regions and reverse complements) indexed, over all levels
    uint64_t probes = 0;    // positions looked up
    uint64_t hits = 0;      // index hits on a later region: a pair, placement and length to try
    uint64_t compared = 0;  // comparisons of d bases made to settle a hit
    uint64_t pairs = 0;     // qualifying pairs written
};

// How FindOverlappingPairs finds the pairs.
enum class PairSearch {
    Indexed,   // the index below for factors above 0, every pair for 0 or less
    Pairwise,  // every pair l < m in turn
};

struct PairSearchSettings {
    PairSearch search = PairSearch::Indexed;
    bool bothStrands = false;  // also try placement 5 (first reverse complemented, then second)
    uint32_t keyLength = 16;   // bases of an index key, 1 to 16; tests shrink it
};

// Writes, for every qualifying pair in pair order (l ascending, then m ascending), the console
// line on console and the merge action on out, exactly as the pair-by-pair definition does.
// Returns the number of qualifying pairs.
//
// Method: every placement is a suffix of a string X of region l (as read or reverse
// complemented) equal to the prefix of a string Y of a later region m, over d bases (the
// placements seen from the other end are the same equalities reverse complemented). The index
// holds every string Y under its first k bases (k = keyLength, or less for regions short
// enough that a shorter overlap can qualify). For each l in turn, every position of X whose
// suffix is long enough to qualify is looked up; a hit is settled by one comparison of its d
// bases, and only when it would raise the best overlap known for that pair and placement, so
// X is scanned from its longest suffix down. Positions inside a run of one base are keyed by the
// run's length instead of its first bases (a prefix of Y that starts with a run matches there
// only if Y's leading run has just that length), and a run that ends X is matched once against
// every Y that starts with a run of that base, at the shorter of the two runs: a pair costs one
// hit, not one per length. The pairs of l are written before the next l is taken, so memory
// does not grow with the number of pairs. Time grows with the total length of the regions plus
// the hits, which are nearly all qualifying overlaps or regions that start inside another.
uint64_t FindOverlappingPairs(const std::vector<std::string>& seqs, float factor,
                              const PairSearchSettings& settings, FILE* console, FILE* out,
                              OverlapIndexStats* stats = nullptr);

#endif
