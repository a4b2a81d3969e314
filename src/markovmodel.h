// Compact Markov background for the scorers: only what scoring reads (valid, P, p), filled
// without matrix products. Every value equals what a Genome fill gives (P exactly, p to
// rounding), and the singular stop of the inversion is detected without inverting.
#ifndef MARKOVMODEL_H
#define MARKOVMODEL_H

#include <vector>

struct MarkovModel {
    int order = 0;            // morder, at least 1
    int S = 0;                // number of contexts, 4^order
    bool valid = false;       // as Genome::valid after the same fill
    std::vector<double> P4;   // S*4: P4[s*4+c] = P[s][(s % (S/4))*4 + c], the four possible successors
    std::vector<double> p;    // S: distribution 1024 steps after starting in context 0
};

// Sizes the model for `order` (>= 1) with every P4 and p entry 0.0, valid false: a fresh Genome.
void InitMarkovModel(MarkovModel& m, int order);

// Normalises the 4^(order+1) counts into P4 as Genome::NormalizeP does: stops at the first
// context whose counts total 0 and leaves that row and all later rows as they were. Sets valid.
// Returns the first zero-total context, or -1 when there is none. Prints nothing.
int NormalizeMarkov(MarkovModel& m, const int* counts);

// The same with `pseudocount` added to every count first (in double). With a pseudocount of 0
// it is exactly the fill above; for whole numbers C it gives the bits of the fill above from
// counts that hold C more each, since every such sum is exact in double.
int NormalizeMarkov(MarkovModel& m, const int* counts, double pseudocount);

// p as the chain's distribution 1024 steps after starting in context 0, one step at a time.
void StationaryMarkov(MarkovModel& m);

// True when P - I + Pi has a row whose entries are all 0.0 or NaN: exactly when inverting
// it would stop with "Singular matrix in routine ludcmp".
bool MarkovSingular(const MarkovModel& m);

#endif
