// Backgrounds from background rows, as the table form and the FASTA form both build them:
// letter frequencies from four counts, Markov models from 4^markovlen counts.
#ifndef BACKGROUND_H
#define BACKGROUND_H

#include "src/markovmodel.h"

// The fill warning and the message of a model that cannot be inverted.
constexpr char kZeroRowWarning[] = "Warning: Some row in P has sum = 0\n";
constexpr char kSingular[] = "Singular matrix in routine ludcmp\n";

// Every background may be built with a pseudocount: a non-negative number added to each of its
// counts before they are normalised, so that no letter or word has probability 0. A
// pseudocount of 0 builds exactly what the counts alone build.

// Letter-mode query or window background from a row's first four counts; false when their
// total is 0 or less.
bool LetterBackground(const int* counts, double* freqs, double pseudocount = 0);

// Fills a fresh model from a background row. Sets *zeroRow when a context has no counts (the
// model is then invalid); returns false when the inversion would stop as singular.
bool FillFreshModel(MarkovModel& m, int order, const int* counts, bool* zeroRow,
                    double pseudocount = 0);

// Fills a fresh query model from its background row: prints the fill warning, and stops the
// run with the inversion's message when the model cannot be inverted.
void FillQueryModel(MarkovModel& m, int order, const int* counts, double pseudocount = 0);

#endif
