// The whole-profile score of one window, word by word: the mean over all 4^k words of the
// probability that a Poisson count with the window's expected mean is below the shared count.
// The scanning core computes the same values faster (windowscore.h).
#ifndef COMPARE_H
#define COMPARE_H

class Genome;

// Letter backgrounds. Warnings go to standard error.
double CompareIID(int* counts1, int len1, double* bkg1, int* counts2, int len2, double* bkg2, int k);

// Markov backgrounds of order mo.
double Compare(int* counts1, int len1, Genome* bkg1, int* counts2, int len2, Genome* bkg2, int k,
               int mo);

#endif
