// The window-scanning core shared by the three scorers: reads the window table and its
// background table row by row, builds each window's background, scores it and prints one
// line per window, in window order, on any number of threads.
#ifndef WINDOWSCAN_H
#define WINDOWSCAN_H

#include "src/markovmodel.h"
#include "src/windowscore.h"

struct ScanSetup {
    ScoreSetup score;            // combiner, query row, weights
    int markovlen = 1;           // 1 or less: letter backgrounds; 2 or more: Markov of order markovlen-1
    long long windowshift = 0;
    bool refill = false;         // one window model refilled for every window, else a fresh one per window
    bool zeroTotalIsError = false;  // letter mode: a window background total <= 0 ends the run
    bool queryUsable = true;     // the query background can score (valid model, or letter mode)
    int threads = 1;
};

// Scans the windows and returns the exit status. Writes the progress lines of both tables.
int ScanWindows(const ScanSetup& setup, const char* file2, const char* bkgfile2);

// Letter-mode query or window background from a row's first four counts; false when their
// total is 0 or less.
bool LetterBackground(const int* counts, double* freqs);

// Fills a fresh query model from its background row: prints the fill warning, and stops the
// run with the inversion's message when the model cannot be inverted.
void FillQueryModel(MarkovModel& m, int order, const int* counts);

#endif
