// The Markov background model Genome: construction, ReadCounts, NormalizeP and the full
// ComputeStationaryDistribution through matrix products and the LU inverse.
#include "src/genome.h"

#include <cmath>
#include <cstdio>

#include "matrix/matrix.h"

namespace {

// 4^e as the floating-point power truncated to int: 4, 16, ... for e >= 1, 1 for 0, 0 below.
int Pow4(int e) { return (int)std::pow(4.0, (double)e); }

template <typename T>
T** AllocSquare(int S) {
    T** rows = new T*[S > 0 ? S : 0];
    if (S > 0) {
        T* block = new T[(size_t)S * (size_t)S]();  // every element zero
        for (int i = 0; i < S; ++i) rows[i] = block + (size_t)i * (size_t)S;
    }
    return rows;
}

template <typename T>
void FreeSquare(T** rows, int S) {
    if (S > 0) delete[] rows[0];
    delete[] rows;
}

}  // namespace

Genome::Genome(int mord) : valid(false), morder(mord), numChrom(0), chrom(nullptr) {
    const int S = Pow4(mord);
    P = AllocSquare<double>(S);
    Q = AllocSquare<double>(S);
    QP = AllocSquare<double>(S);
    QPPQ = AllocSquare<double>(S);
    PTmp = AllocSquare<int64_t>(S);
    p = new double[S > 0 ? S : 0]();
}

Genome::~Genome() {
    const int S = Pow4(morder);
    FreeSquare(P, S);
    FreeSquare(Q, S);
    FreeSquare(QP, S);
    FreeSquare(QPPQ, S);
    FreeSquare(PTmp, S);
    delete[] p;
}

void Genome::ReadCounts(int* bkgcounts) {
    // Orders below 1 are never filled by the scorers: nothing happens, the model stays as it is.
    if (morder < 1) return;
    const int S = Pow4(morder);
    const int W = Pow4(morder + 1);
    for (int i = 0; i < W; ++i) PTmp[i / 4][i % S] = (int64_t)bkgcounts[i];
    NormalizeP();
    ComputeStationaryDistribution();
}

int Genome::Order() { return morder; }

void Genome::NormalizeP() {
    const int S = Pow4(morder);
    for (int s = 0; s < S; ++s) {
        int64_t numDN = 0;
        for (int t = 0; t < S; ++t) numDN += PTmp[s][t];
        if (numDN == 0) {
            fprintf(stderr, "Warning: Some row in P has sum = 0\n");
            valid = false;
            return;
        }
        for (int t = 0; t < S; ++t) P[s][t] = (double)PTmp[s][t] / (double)numDN;
    }
    valid = true;
}

void Genome::ComputeStationaryDistribution() {
    const int emo = Pow4(morder);
    matrix In(emo, emo), I(emo, emo), Out(emo, emo), P_I(emo, emo), pp(emo, emo),
        P_I_pp(emo, emo), QPt(emo, emo), QPPQt(emo, emo);

    for (int i = 1; i <= emo; ++i)
        for (int j = 1; j <= emo; ++j) {
            In(i, j) = P[i - 1][j - 1];
            Out(i, j) = P[i - 1][j - 1];
            I(i, j) = (i == j) ? 1.0 : 0.0;
        }

    for (int r = 0; r < 10; ++r) Out = Out * Out;  // Out = P^1024

    for (int j = 1; j <= emo; ++j) p[j - 1] = Out(1, j);

    P_I = In - I;
    for (int i = 1; i <= emo; ++i)
        for (int j = 1; j <= emo; ++j) pp(i, j) = p[j - 1];
    P_I_pp = P_I + pp;

    Out = P_I_pp.inv();  // ends the run on a row of zeros

    for (int i = 1; i <= emo; ++i)
        for (int j = 1; j <= emo; ++j) Q[i - 1][j - 1] = Out(i, j);

    QPt = Out * In;
    for (int r = 0; r < morder - 1; ++r) QPt = QPt * In;
    for (int i = 1; i <= emo; ++i)
        for (int j = 1; j <= emo; ++j) QP[i - 1][j - 1] = QPt(i, j);

    QPPQt = ((Out * In) * In) * Out;
    for (int r = 0; r < morder - 1; ++r) QPPQt = QPPQt * In;
    for (int i = 1; i <= emo; ++i)
        for (int j = 1; j <= emo; ++j) QPPQ[i - 1][j - 1] = QPPQt(i, j);
}
