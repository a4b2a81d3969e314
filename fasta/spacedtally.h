// Spaced-word counts of a sequence handed over in pieces of any size: the last L - 1 bases
// of a piece carry over to the next, where the words that span both begin.
#ifndef SPACEDTALLY_H
#define SPACEDTALLY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fasta/spacedwords.h"

struct SpacedTally {
    const SpacedPattern* pattern = nullptr;
    uint64_t length = 0;            // bases tallied
    std::vector<uint64_t> counts;   // 4^k counts
    std::vector<uint8_t> codes;     // the carried bases, then the piece's
};

void StartSpacedTally(SpacedTally& t, const SpacedPattern& p);

// Tallies the words that end in the n bases of `seq` (A, C, G, T in either case; other bytes
// are not bases).
void TallySpacedText(SpacedTally& t, const char* seq, size_t n);

#endif
