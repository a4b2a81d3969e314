/*
 * Compares word lengths with fixed bounds and hands Fail a message for one out of range.
 */
#include "src/scorerargs.h"

#include <string>

#include "common/messages.h"

void CheckWordLengths(int wordlen, int markovlen) {
    if (markovlen > 6)
        Fail("background word length " + std::to_string(markovlen) +
             " is above 6, the longest supported");
    // Background lengths 0 and 1 skip this test; length 3 means order 2, so word length 1 is
    // refused and 2 passes.
    if (markovlen >= 2 && wordlen < markovlen - 1)
        Fail("word length " + std::to_string(wordlen) + " is shorter than the Markov order " +
             std::to_string(markovlen - 1) + " (background word length - 1)");
}

void CheckLetterRow(int markovlen) {
    if (markovlen == 0)
        Fail("background word length 0 gives one count per row; letter backgrounds need 4 (use 1)");
}
