// The indexed search of overlapfind: the pairs whose best overlap can exceed
// factor * the shorter length, found without comparing every pair.
#ifndef REGIONS_OVERLAPINDEX_H
#define REGIONS_OVERLAPINDEX_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Counters of one indexed search, for benchmarks and tests.
struct OverlapIndexStats {
    uint64_t bands = 0;       // depth bands processed
    uint64_t entries = 0;     // index entries (suffix hashes) inserted
    uint64_t probes = 0;      // lookups (prefix hashes)
    uint64_t matches = 0;     // hash hits on another region (before duplicates were removed)
    uint64_t candidates = 0;  // distinct candidate pairs handed to the exact comparison
};

// Every pair of region indices (l < m), encoded as (uint64_t(l) << 32) | m, in ascending order,
// for which some placement can have an overlap greater than factor times the
// shorter region's length; a superset of the qualifying pairs (every qualifying pair is in it,
// a hash collision may add a pair that then fails the exact comparison). Meant for a factor
// above 0; for a factor of 1 or more, or NaN, no pair can qualify and the result is empty.
//
// Method: an overlap of d bases in any placement is an equality between a suffix of length d of
// one string and a prefix of length d of another, over the regions and their reverse
// complements. Such an overlap qualifies only if d > factor * len for the shorter of the two,
// so at depth d only "short" strings (factor * len < d <= len) need be indexed: their
// length-d suffixes go into a hash table, and the length-d prefixes of all strings are looked
// up in it. Rolling polynomial hashes (mod 2^61 - 1) are advanced one depth at a time; depths
// are handled in bands whose index holds at most a few million entries, so memory stays
// bounded by the band size plus the regions. Time grows with the total length of the regions
// plus the number of (pair, depth) hits, which are all genuine qualifying overlaps up to hash
// collisions.
// The size of a depth band: at most bandItems index entries and lookups (16 bytes each, unless
// a single depth holds more) and bandWidth depths. Tests shrink them to cross many band borders.
struct OverlapIndexLimits {
    uint64_t bandItems = uint64_t(1) << 23;
    uint32_t bandWidth = 1 << 12;
};

std::vector<uint64_t> FindCandidatePairs(const std::vector<std::string>& seqs, float factor,
                                         OverlapIndexStats* stats = nullptr,
                                         const OverlapIndexLimits& limits = OverlapIndexLimits());

// How FindOverlappingPairs finds the pairs.
enum class PairSearch {
    Indexed,   // FindCandidatePairs for factors above 0, every pair for 0 or less
    Pairwise,  // every pair l < m in turn
};

// Writes, for every qualifying pair in pair order (l ascending, then m
// ascending), the console line on console and the merge action on out, exactly as the
// pair-by-pair definition does. Returns the number of qualifying pairs.
uint64_t FindOverlappingPairs(const std::vector<std::string>& seqs, float factor,
                              PairSearch search, FILE* console, FILE* out,
                              OverlapIndexStats* stats = nullptr);

#endif
