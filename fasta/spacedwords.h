// Spaced words: a pattern of 0 and 1 (such as 11000101011) takes the letters at its 1
// positions (the match positions) and skips the 0 positions, so a word of weight k (the
// number of 1s) indexes the same 4^k tables as a contiguous word of k. One substitution
// breaks fewer of the words that cover it, which finds diverged copies that contiguous
// words miss. A word is counted when every base of its span (the pattern's length) is
// A, C, G or T.
#ifndef SPACEDWORDS_H
#define SPACEDWORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SpacedPattern {
    std::string text;   // the pattern as given, such as 11000101011
    int length = 0;     // L: the bases a word spans
    int weight = 0;     // k: its match positions
    uint64_t gather = 0;  // two bits per match position of the packed span (first base highest)
    // The same gather as runs of adjacent match positions: bits (packed >> shift) & mask.
    std::vector<int> runShift;
    std::vector<uint64_t> runMask;
    std::vector<int> runs;  // the runs' lengths in word order, the first run first
};

// The longest span: a packed span holds two bits per base in 64 bits.
constexpr int kMaxSpacedLength = 32;

// Reads PATTERNS (a preset name, or patterns separated by commas). Every fault is appended to
// `faults` as one line (none when the patterns are good). kGiven: the word length was given as
// k and the weight must agree; maxWeight: the longest word the program counts; window: the
// longest span a window can hold (0: no window).
std::vector<SpacedPattern> ParseSpacedPatterns(const std::string& text, bool kGiven, int k, int maxWeight,
                                               uint64_t window, std::vector<std::string>& faults);

// Prints the faults, one line each as `program: what`, and exits 1 when there is any.
void RefuseSpacedFaults(const char* program, const std::vector<std::string>& faults);

// The patterns as a run describes them: the preset's name with its patterns, or the patterns.
std::string DescribeSpaced(const std::string& text, const std::vector<SpacedPattern>& patterns);

// A word code that is no word (a base of its span is not A, C, G or T).
constexpr uint32_t kNoSpacedWord = UINT32_MAX;

// The word of pattern p starting at each position i of codes[0..n) (base codes 0..3, others
// not bases) into words[i], for i from 0 to n - L (none when n < L). bitGather false takes the
// portable gather even where the processor has its own (to test one against the other).
void SpacedWordCodes(const uint8_t* codes, size_t n, const SpacedPattern& p, std::vector<uint32_t>& words,
                     bool bitGather = true);

// Adds the counts of pattern p's words in codes[0..n) to counts[0..4^k).
void CountSpacedWords(const uint8_t* codes, size_t n, const SpacedPattern& p, uint64_t* counts);

// The letters at the match positions of a packed span, gathered in one step: the processor's
// bit gather where it has one, else one shift and mask per run of match positions.
uint32_t GatherSpacedWord(uint64_t packed, const SpacedPattern& p);

#endif
