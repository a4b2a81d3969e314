// Letter-mode probabilities of scattered words. The word-by-word product multiplies the letter
// frequencies from the last letter to the first, so its first `depth` factors depend on the
// last `depth` letters only: they come from a table, the rest are multiplied on in the same
// order, and every result keeps the word-by-word bits.
#ifndef LETTERTAIL_H
#define LETTERTAIL_H

#include <cstdint>

struct LetterTail {
    static constexpr int kMaxDepth = 4;
    double own[1 << (2 * kMaxDepth)];
    double* tail = own;
    const double* letters = nullptr;
    int depth = 0, k = 0;
};

// Points t at letters and word length k; makes the table when `make` (else `tail` holds it).
inline void PrepareLetterTail(LetterTail& t, const double* letters, int k, double* tail = nullptr,
                              bool make = true) {
    if (tail) t.tail = tail;
    t.letters = letters;
    t.k = k;
    t.depth = k < LetterTail::kMaxDepth ? k : LetterTail::kMaxDepth;
    if (!make) return;
    t.tail[0] = 1.0;
    for (int j = 1; j <= t.depth; ++j) {
        // Level j from level j - 1 in place, from the top down: the new letter is the high digit.
        const int shift = 2 * (j - 1), low = 1 << shift;
        for (int x = 4 * low - 1; x >= 0; --x) t.tail[x] = t.tail[x & (low - 1)] * letters[x >> shift];
    }
}

inline double LetterTailProb(const LetterTail& t, int64_t word) {
    double prob = t.tail[word & ((1 << (2 * t.depth)) - 1)];
    word >>= 2 * t.depth;
    for (int i = t.depth; i < t.k; ++i) {
        prob = prob * t.letters[word & 3];
        word >>= 2;
    }
    return prob;
}

#endif
