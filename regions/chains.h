// Chains of overlapping regions: from the merge actions, each region joined at most once at
// each of its ends, so that a set of overlapping pieces becomes its contigs.
#ifndef REGIONS_CHAINS_H
#define REGIONS_CHAINS_H

#include <cstdint>
#include <string>
#include <vector>

#include "regions/mergeactions.h"

// One region of a chain, in the order of the merged sequence.
struct ChainLink {
    uint32_t region = 0;
    bool reversed = false;  // taken reverse complemented
    long long overlap = 0;  // bases shared with the link before (0 for the first link)
};

using Chain = std::vector<ChainLink>;

// What became of the merge actions.
struct ChainCounts {
    uint64_t junctions = 0;   // junctions made
    uint64_t repeated = 0;    // actions that name a junction already named (its mirror image)
    uint64_t passedOver = 0;  // candidates at an end already joined by a longer overlap
    uint64_t cycleCuts = 0;   // candidates that would close a cycle: its weakest overlap
    uint64_t unusable = 0;    // a region against itself, or a region named by a removal action
};

// Chains the merge actions over regions seqs, after ValidateActions has accepted them.
// Every merge action is first tested against the regions as read, as a merge is: the
// oriented left region must end with the first `overlap` bases of the oriented right region
// (a difference gives the inconsistency message). An action joins an end of each region (the
// end as read of a region taken as read on the left, its start when reverse complemented, and
// so on), so an action and its mirror image (a b f f and b a r r) are one junction.
// Candidates are taken longest overlap first, ties in file order: one whose end is joined
// already is passed over, one that would close a cycle is cut there (no later candidate is
// longer, so that is the cycle's weakest overlap). Regions named by a removal action are
// joined to none. Each chain runs from one free end to the other, oriented so that its
// lowest-indexed region is as read; chains come in the order of their lowest index.
// Time O(n log n) in the number of actions, memory linear in actions and regions.
ActionResult FindChains(const std::vector<Action>& actions, const std::vector<std::string>& seqs,
                        std::vector<Chain>& chains, ChainCounts& counts);

// The merged sequence of a chain: each region oriented, less the bases it shares with the one
// before.
std::string ChainSequence(const Chain& chain, const std::vector<std::string>& seqs);

#endif
