// Command-line checks the scorers share.
#ifndef SCORERARGS_H
#define SCORERARGS_H

// Refuses background word lengths above 6 and, with Markov backgrounds, word lengths shorter
// than the Markov order.
void CheckWordLengths(int wordlen, int markovlen);

// Refuses a background word length of 0, whose one count per row cannot make letter frequencies.
void CheckLetterRow(int markovlen);

#endif
