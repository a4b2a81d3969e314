// Sliding counts of one spaced pattern's words over a run of windows: each position's word
// is gathered once for the run, and each window is made from the one before by taking out
// the words that start before it and adding the words that now fit in it.
#ifndef SPACEDWINDOWS_H
#define SPACEDWINDOWS_H

#include <cstdint>
#include <vector>

#include "fasta/spacedwords.h"

struct SpacedWindows {
    const SpacedPattern* pattern = nullptr;
    bool trackTwice = false;         // keep `twice` as well as `present`
    std::vector<uint32_t> words;     // the word starting at each position of the run
    std::vector<int32_t> counts;     // 4^k counts of the window's words
    std::vector<uint64_t> present;   // bit w: counts[w] >= 1
    std::vector<uint64_t> twice;     // bit w: counts[w] >= 2 (with trackTwice)
    uint64_t from = 0, to = 0;       // the word starts counted now: [from, to)
};

// Gathers the words of codes[0..n) and empties the counts.
void StartSpacedWindows(SpacedWindows& sw, const SpacedPattern& p, const uint8_t* codes, uint64_t n);

// Moves the counts to the window of `length` bases at `start` (windows move forwards only):
// the words that start in it and end in it, length - L + 1 of them.
void MoveSpacedWindow(SpacedWindows& sw, uint64_t start, uint64_t length);

// The window length the scores take for a window of `length` bases: length - (L - k), so
// that length - k + 1 is the number of word positions, length - L + 1.
uint64_t SpacedLength(uint64_t length, const SpacedPattern& p);

#endif
