// Word counting over base codes: overlapping words of length k on the forward strand, in
// word-index order (base codes A=0, C=1, G=2, T=3, first base most significant). A word that
// holds any byte other than A, C, G, T (either case) is not counted.
#ifndef KMERCOUNT_H
#define KMERCOUNT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/zeroedvector.h"
#include "src/wordlength.h"

constexpr uint8_t kNotBase = 4;  // base code of every byte other than A, C, G, T

// Number of words of length k: 4^k.
size_t WordCountSize(int k);

// Writes the base code of each of the n bytes of `seq` to `codes` (0..3, or kNotBase).
// `codes` may be the same memory as `seq`.
void EncodeBases(const char* seq, size_t n, uint8_t* codes);

// Adds the counts of the words of length k (0..kMaxWordLength) in codes[0..n) to
// counts[0..4^k). The single word of length 0 stands at each of the n + 1 positions.
void CountWords(const uint8_t* codes, size_t n, int k, uint64_t* counts);

// The word index of the reverse complement of word `word` of length k.
uint64_t ReverseComplementWord(uint64_t word, int k);

// Word counts of a sequence handed over in pieces of any size, so that it need not be held
// whole: the last k - 1 bases of a piece carry over to the next as the word being built.
struct WordTally {
    int k = 0;
    uint64_t length = 0;          // bytes tallied
    ZeroedVector<uint64_t> counts;  // 4^k counts, complete after FinishTally
    // Carried between pieces: the word ending at the last byte and how many bases in a row
    // end there (capped at k).
    uint32_t word = 0;
    uint32_t run = 0;
    // Short words: 16-bit counters, one table for the even and one for the odd positions (so
    // that a run of one word does not make each count wait for the one before), added to
    // counts before they could overflow.
    std::vector<uint16_t> hot;
    uint64_t hotPositions = 0;
    bool spilled = false;  // counts hold a spill (else they are unset until the first)
    std::vector<uint16_t> narrow;  // 4^k counts, complete after FinishNarrowTally returned true
};

// Starts an empty tally of the words of length k (0..kMaxWordLength).
void StartTally(WordTally& t, int k);

// Tallies the words that end in the n bytes of sequence text `seq` (as FASTA holds them: A, C,
// G, T in either case are bases, any other byte is not; no white space).
void TallyText(WordTally& t, const char* seq, size_t n);

// The same for sequence lines as they stand: white space (' ', \t, \n, \v, \f, \r) is
// passed over, as the FASTA reader drops it, so the lines need not be copied first.
void TallyLines(WordTally& t, const char* text, size_t n);

// Completes t.counts; the tally may not be continued afterwards.
void FinishTally(WordTally& t);

// Completes the tally as FinishTally does, except that when every count fits 16 bits (words of
// 1 to 7 letters in a record of up to 61,440 bytes of sequence) it fills t.narrow instead,
// leaves t.counts unset and returns true: a short record's table is then a quarter of the
// bytes to make and to read.
bool FinishNarrowTally(WordTally& t);

// Windows over a sequence of n bases: starts 0, S, 2S, ... while start + W <= n, each of
// length W; a sequence shorter than W has one window, covering all of it (also when n is 0).
uint64_t WindowCount(uint64_t n, uint64_t W, uint64_t S);

// One edge of a sliding window: the word that ends at pos - 1 and how many base codes in a
// row (ending there) are A, C, G or T.
struct WordEdge {
    uint64_t pos = 0;
    uint32_t word = 0;
    uint64_t run = 0;
};

// Sliding-window word counts. The first window is counted once; each later one is made from
// the one before by taking out the words that leave and adding the words that enter, so the
// cost per window is that of the shift, not of the window.
// The 64-bit entries a set of n bits takes.
inline size_t BlockWords(size_t n) { return (n + 63) / 64; }

struct WindowCounter {
    // Current window, valid after NextWindow returned true.
    uint64_t start = 0;
    uint64_t length = 0;
    // 4^k counts of the window's words; with block bits (below), of the words in watched
    // blocks only (the others stay 0, and their pages are never written).
    ZeroedVector<int32_t> counts;
    // With trackPresent (set before StartWindows), bit w of present[w / 64] tells whether
    // counts[w] is at least 1, kept up as the counts change.
    bool trackPresent = false;
    std::vector<uint64_t> present;
    // With trackTwice as well, the same for counts of at least 2 in twice.
    bool trackTwice = false;
    std::vector<uint64_t> twice;
    // With trackPresent and long words (present of kBlocksFrom blocks or more), bit b of
    // blocks[b / 64] tells whether present[b] is not 0 and block b is watched, so that the
    // words a window shares with the queries are found without reading every block of
    // present; after those BlockWords(present.size()) entries, bit j of the summary entry
    // blocks[BlockWords + j / 64] tells whether blocks[j] is not 0. Empty otherwise.
    static constexpr size_t kBlocksFrom = 4096;
    std::vector<uint64_t> blocks;
    // Set before StartWindows: bit b of watch[b / 64], the blocks of present the window's
    // words are wanted in (those where the queries hold words). With block bits, counts,
    // present and twice are kept in those blocks only (elsewhere they stay 0). Empty: every
    // block.
    std::vector<uint64_t> watch;

    // Set by StartWindows.
    const uint8_t* codes = nullptr;
    uint64_t n = 0;
    int k = 0;
    uint64_t W = 0;
    uint64_t S = 0;
    uint64_t next = 0;   // index of the next window to make
    uint64_t total = 0;  // WindowCount(n, W, S)
    bool have = false;   // counts hold window next - 1
    bool clean = false;  // counts and bit sets are all 0 (EndWindows took the last window out)
    WordEdge enter;      // words entering the window end at enter.pos - 1
    WordEdge leave;      // words leaving the window end at leave.pos - 1
};

// Prepares windows of length W (>= 1, at most INT32_MAX - 1) and shift S (>= 1) over
// codes[0..n) for word length k (0..kMaxWordLength), beginning with window `first` (its start
// is first * S), so that threads can each take a range of windows. `codes` must outlive `wc`.
void StartWindows(WindowCounter& wc, const uint8_t* codes, uint64_t n, int k, uint64_t W,
                  uint64_t S, uint64_t first = 0);

// Moves to the next window and fills start, length and counts; false after the last one.
bool NextWindow(WindowCounter& wc);

// Done with these windows while their codes are still there: with long words, takes the
// current window's words out again, so that the next StartWindows need not clear all 4^k
// counts (for a short record that clearing would cost far more than its windows). Optional.
void EndWindows(WindowCounter& wc);

#endif
