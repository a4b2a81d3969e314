// Markov background model of one background row: a chain of order `morder` over A, C, G, T.
#ifndef GENOME_H
#define GENOME_H

#include <cstdint>

class Genome {
public:
    bool valid;        // every context had a nonzero total in the last fill
    int morder;        // order of the chain, fixed at construction
    int numChrom;      // set to 0; nothing reads it
    char** chrom;      // never set or read
    double** P;        // P[s][t]: transition probability from context s to context t
    double** Q;        // inverse of P - I + Pi
    double** QP;       // Q * P^morder
    double** QPPQ;     // Q * P * P * Q * P^(morder-1)
    double* p;         // row of P^1024 that belongs to context 0
    int64_t** PTmp;    // PTmp[s][t]: count of the word leading from s to t

    explicit Genome(int mord);
    ~Genome();
    Genome(const Genome&) = delete;
    Genome& operator=(const Genome&) = delete;

    void ReadCounts(int* bkgcounts);
    int Order();
    void NormalizeP();
    void ComputeStationaryDistribution();
};

#endif
