#include "src/markovmoments.h"

#include <cstring>
#include <utility>

#include "common/cpufeatures.h"
#include "src/markovmodel.h"

namespace {

// The model, and working space: the powers of every transition and of every context's mean,
// and paths[s], after r steps the sum over the r-letter continuations from context s of the
// product of their transitions' powers (next: the step being made).
struct Moments {
    const double* P4;
    const double* p;
    double positions;
    int S, d;
    double *powers, *startPowers, *paths, *next;
};

typedef double v4d __attribute__((vector_size(32)));

// Through references: a vector passed by value would take another calling convention with AVX.
inline __attribute__((always_inline)) void Load4(v4d& v, const double* at) { std::memcpy(&v, at, sizeof v); }
inline __attribute__((always_inline)) void Store4(double* at, const v4d& v) { std::memcpy(at, &v, sizeof v); }

// Rows r0 .. r3 into columns: out + 12 i gets {r0[i], r1[i], r2[i], r3[i]}.
inline __attribute__((always_inline)) void StoreColumns(const v4d& r0, const v4d& r1, const v4d& r2, const v4d& r3,
                                                        double* out) {
    const v4d t0 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6), t1 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);
    const v4d t2 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6), t3 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
    Store4(out, __builtin_shufflevector(t0, t2, 0, 1, 4, 5));
    Store4(out + kMomentTerms, __builtin_shufflevector(t1, t3, 0, 1, 4, 5));
    Store4(out + 2 * kMomentTerms, __builtin_shufflevector(t0, t2, 2, 3, 6, 7));
    Store4(out + 3 * kMomentTerms, __builtin_shufflevector(t1, t3, 2, 3, 6, 7));
}

// x^j for the powers kMomentPower of four values x[0 .. 3], into out[12 i .. 12 i + 11]:
// {x, x^2, x^4, x^6}, then {1, x^2, x^4, x^6} times x^8 and x^16, the four values side by side
// (each value's products are those of one value alone: the same bits).
inline __attribute__((always_inline)) void PowersOf4(const v4d& x, double* out) {
    const v4d x2 = x * x, x4 = x2 * x2, x6 = x4 * x2, x8 = x4 * x4, x16 = x8 * x8;
    StoreColumns(x, x2, x4, x6, out);
    StoreColumns(x8, x2 * x8, x4 * x8, x6 * x8, out + 4);
    StoreColumns(x16, x2 * x16, x4 * x16, x6 * x16, out + 8);
}

// to[0 .. 11] = sum over x < n of a[x * 12 + i] * b[x * 12 + i], added in order of x from 0.0
// (which leaves the first product as it is: every product here is positive); three named sums,
// which in an array would live in memory.
inline __attribute__((always_inline)) void DotTwelve(const double* a, const double* b, int n, double* to) {
    v4d s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, p0, p1, p2, q0, q1, q2;
    for (int x = 0; x < n; ++x) {
        const double* p = a + x * kMomentTerms;
        const double* q = b + x * kMomentTerms;
        Load4(p0, p);
        Load4(p1, p + 4);
        Load4(p2, p + 8);
        Load4(q0, q);
        Load4(q1, q + 4);
        Load4(q2, q + 8);
        s0 += p0 * q0;
        s1 += p1 * q1;
        s2 += p2 * q2;
    }
    Store4(to, s0);
    Store4(to + 4, s1);
    Store4(to + 8, s2);
}

inline __attribute__((always_inline)) void MomentsBody(const Moments& a, double* moment) {
    static_assert(kMomentTerms == 12, "three vectors of four");
    const int S = a.S, contextMask = S / 4 - 1;
    // S is a power of 4: the transitions and the contexts come four at a time.
    v4d x;
    for (int i = 0; i < 4 * S; i += 4) {
        Load4(x, a.P4 + i);
        PowersOf4(x, a.powers + (size_t)i * kMomentTerms);
    }
    for (int c = 0; c < S; c += 4) {
        Load4(x, a.p + c);
        PowersOf4(a.positions * x, a.startPowers + (size_t)c * kMomentTerms);
    }
    // After one step a context's paths are the sums of its four transitions' powers (each
    // times the 1.0 the paths start from, which leaves it as it is).
    double* from = a.paths;
    double* to = a.next;
    if (a.d == 0)
        for (int i = 0; i < S * kMomentTerms; ++i) from[i] = 1.0;
    for (int s = 0; a.d > 0 && s < S; ++s) {
        const double* p = a.powers + (size_t)s * 4 * kMomentTerms;
        for (int i = 0; i < kMomentTerms; i += 4) {
            v4d x0, x1, x2, x3;
            Load4(x0, p + i);
            Load4(x1, p + kMomentTerms + i);
            Load4(x2, p + 2 * kMomentTerms + i);
            Load4(x3, p + 3 * kMomentTerms + i);
            Store4(from + (size_t)s * kMomentTerms + i, ((x0 + x1) + x2) + x3);
        }
    }
    for (int r = 1; r < a.d; ++r) {
        for (int s = 0; s < S; ++s)
            DotTwelve(a.powers + (size_t)s * 4 * kMomentTerms, from + (size_t)((s & contextMask) * 4) * kMomentTerms, 4,
                      to + (size_t)s * kMomentTerms);
        std::swap(from, to);
    }
    DotTwelve(a.startPowers, from, S, moment);
}

// The same steps in the same order in both (no contraction): the same bits.
void MomentsPlain(const Moments& a, double* moment) { MomentsBody(a, moment); }
__attribute__((target("avx2"))) void MomentsAvx2(const Moments& a, double* moment) { MomentsBody(a, moment); }

}  // namespace

void MarkovMoments(const MarkovModel& m, int k, double positions, std::vector<double>& work, double* moment) {
    const size_t S = (size_t)m.S, n = (size_t)kMomentTerms;
    work.resize((4 * S + 3 * S) * n);
    double* at = work.data();
    const Moments a{m.P4.data(), m.p.data(), positions, m.S, k - m.order, at, at + 4 * S * n, at + 5 * S * n,
                    at + 6 * S * n};
    if (HaveAvx2())
        MomentsAvx2(a, moment);
    else
        MomentsPlain(a, moment);
}
