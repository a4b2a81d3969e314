// Fast fill of the Markov background for the scorers (see markovmodel.h): the same valid and P
// as a Genome fill, p by stepping the chain instead of squaring P, and the inversion's singular
// stop decided without forming P - I + Pi.
#include "src/markovmodel.h"

#include <immintrin.h>

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "common/cpufeatures.h"

namespace {

#if defined(__GNUC__)
#define MM_VECTOR_TYPES 1
typedef double v4d __attribute__((vector_size(32)));
typedef uint64_t v4u __attribute__((vector_size(32)));
#endif

// On x86-64 the stepping kernel is also built for AVX2 and picked at load time. Both versions
// do the same multiplies and the same adds in the same order (no fused multiply-add: AVX2 alone
// does not enable FMA, and the build turns contraction off), so their results are identical.
#if defined(MM_VECTOR_TYPES) && defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define MM_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef MM_CLONES
#define MM_CLONES
#endif

// One step of the chain: nxt[t] = cur[s0]*P[s0][t] + cur[s1]*P[s1][t] + cur[s2]*P[s2][t]
// + cur[s3]*P[s3][t], added left to right, where s_c = c*(S/4) + t/4 are the four contexts that
// can move to t. With t = 4u + d, P[s_c][t] is P4[s_c*4 + d] = P4[c*S + t]: for a fixed c the
// four targets 4u .. 4u+3 read four consecutive P4 entries and one broadcast cur[s_c].
// Returns true when every nxt[t] kept its bits (nxt held the distribution two steps back);
// *sameAsSaved tells whether nxt now holds the bits of `saved`.
inline __attribute__((always_inline)) bool Step(const double* P4, const double* cur, double* nxt,
                                                int S, const double* saved, bool* sameAsSaved) {
    const int Q = S / 4;
    const double* P0 = P4;
    const double* P1 = P4 + S;
    const double* P2 = P4 + 2 * S;
    const double* P3 = P4 + 3 * S;
    const double* c0 = cur;
    const double* c1 = cur + Q;
    const double* c2 = cur + 2 * Q;
    const double* c3 = cur + 3 * Q;
#ifdef MM_VECTOR_TYPES
    v4u changed = {0, 0, 0, 0}, differs = changed;
#else
    uint64_t changed = 0, differs = 0;
#endif
    for (int u = 0; u < Q; ++u) {
        const int t = 4 * u;
#ifdef MM_VECTOR_TYPES
        v4d x0, x1, x2, x3;
        std::memcpy(&x0, P0 + t, sizeof x0);
        std::memcpy(&x1, P1 + t, sizeof x1);
        std::memcpy(&x2, P2 + t, sizeof x2);
        std::memcpy(&x3, P3 + t, sizeof x3);
        v4d acc = c0[u] * x0;
        acc += c1[u] * x1;
        acc += c2[u] * x2;
        acc += c3[u] * x3;
        v4u before, after, kept;
        std::memcpy(&before, nxt + t, sizeof before);
        std::memcpy(&after, &acc, sizeof after);
        std::memcpy(&kept, saved + t, sizeof kept);
        changed |= before ^ after;
        differs |= kept ^ after;
        std::memcpy(nxt + t, &acc, sizeof acc);
#else
        for (int d = 0; d < 4; ++d) {
            double acc = c0[u] * P0[t + d];
            acc += c1[u] * P1[t + d];
            acc += c2[u] * P2[t + d];
            acc += c3[u] * P3[t + d];
            uint64_t before, after, kept;
            std::memcpy(&before, nxt + t + d, sizeof before);
            std::memcpy(&after, &acc, sizeof after);
            std::memcpy(&kept, saved + t + d, sizeof kept);
            changed |= before ^ after;
            differs |= kept ^ after;
            nxt[t + d] = acc;
        }
#endif
    }
#ifdef MM_VECTOR_TYPES
    *sameAsSaved = (differs[0] | differs[1] | differs[2] | differs[3]) == 0;
    return (changed[0] | changed[1] | changed[2] | changed[3]) == 0;
#else
    *sameAsSaved = differs == 0;
    return changed == 0;
#endif
}

// The longest period of the chain's rounded states that Steps looks for. Rounding makes the
// states of a converged chain cycle, with periods of 3 to 9 in one window in twenty.
constexpr int kLongestPeriod = 16;

// `steps` (even) steps from the distribution in a, using b and `saved` as scratch rows; ends
// in a. A step's result depends on the bits of its start alone, so once a state comes back
// after p steps every later state repeats with period p, and the state after `steps` is the
// one (steps - n) mod p steps after step n. Two steps giving back the same state bit for bit
// (period 1 or 2, the common case) are seen in the step itself, and so are longer periods,
// against a state saved every kLongestPeriod steps.
MM_CLONES void Steps(const double* P4, double* a, double* b, double* saved, int S, int steps) {
    const size_t bytes = (size_t)S * sizeof(double);
    bool same;
    // From the state `from` after step `at`, which repeats the state `period` steps before it.
    auto finish = [&](double* from, double* to, int at, int period) {
        for (int left = (steps - at) % period; left > 0; --left) {
            Step(P4, from, to, S, saved, &same);
            std::swap(from, to);
        }
        if (from != a) std::memcpy(a, from, bytes);
    };
    std::memcpy(saved, a, bytes);
    int savedAt = 0;
    for (int n = 0; n < steps; n += 2) {
        Step(P4, a, b, S, saved, &same);
        if (same) return finish(b, a, n + 1, n + 1 - savedAt);
        if (Step(P4, b, a, S, saved, &same)) return;
        if (same) return finish(a, b, n + 2, n + 2 - savedAt);
        if (n + 2 - savedAt >= kLongestPeriod) {
            std::memcpy(saved, a, bytes);
            savedAt = n + 2;
        }
    }
}

#if defined(MM_VECTOR_TYPES) && defined(__x86_64__)
#define MM_STEPS16 1
// Steps of the order 2 (16 contexts) in registers: a state is four vectors, c[k] holding
// contexts 4k .. 4k+3, and target 4u + d takes cur[u] P4[4u + d] + cur[4 + u] P4[16 + 4u + d]
// + ..., added left to right as in Step (the same multiplies and adds: the same bits).
template <int U>
__attribute__((target("avx2"), always_inline)) inline __m256d Target16(const __m256d* x, const __m256d& c0,
                                                                       const __m256d& c1, const __m256d& c2,
                                                                       const __m256d& c3) {
    constexpr int lane = U * 0x55;  // lane U in all four
    __m256d acc = _mm256_mul_pd(_mm256_permute4x64_pd(c0, lane), x[U]);
    acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_permute4x64_pd(c1, lane), x[4 + U]));
    acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_permute4x64_pd(c2, lane), x[8 + U]));
    return _mm256_add_pd(acc, _mm256_mul_pd(_mm256_permute4x64_pd(c3, lane), x[12 + U]));
}

// Steps from a with 16 contexts, as Steps: the chain in registers while it has not come back to
// a state two steps before (period 1 or 2, the common end); past kRegisterSteps, Steps carries
// on from there, where it finds the longer periods of the rounded states. Returns the steps made.
constexpr int kRegisterSteps = 64;
__attribute__((target("avx2"))) int Steps16(const double* P4, double* a, int steps) {
    __m256d x[16];
    for (int i = 0; i < 16; ++i) x[i] = _mm256_loadu_pd(P4 + 4 * i);
    __m256d c0 = _mm256_loadu_pd(a), c1 = _mm256_loadu_pd(a + 4), c2 = _mm256_loadu_pd(a + 8),
            c3 = _mm256_loadu_pd(a + 12);
    int n = 0;
    for (; n < steps && n < kRegisterSteps; n += 2) {
        const __m256d d0 = Target16<0>(x, c0, c1, c2, c3), d1 = Target16<1>(x, c0, c1, c2, c3),
                      d2 = Target16<2>(x, c0, c1, c2, c3), d3 = Target16<3>(x, c0, c1, c2, c3);
        const __m256d e0 = Target16<0>(x, d0, d1, d2, d3), e1 = Target16<1>(x, d0, d1, d2, d3),
                      e2 = Target16<2>(x, d0, d1, d2, d3), e3 = Target16<3>(x, d0, d1, d2, d3);
        const __m256i diff = _mm256_or_si256(
            _mm256_or_si256(_mm256_xor_si256(_mm256_castpd_si256(e0), _mm256_castpd_si256(c0)),
                            _mm256_xor_si256(_mm256_castpd_si256(e1), _mm256_castpd_si256(c1))),
            _mm256_or_si256(_mm256_xor_si256(_mm256_castpd_si256(e2), _mm256_castpd_si256(c2)),
                            _mm256_xor_si256(_mm256_castpd_si256(e3), _mm256_castpd_si256(c3))));
        c0 = e0;
        c1 = e1;
        c2 = e2;
        c3 = e3;
        if (_mm256_testz_si256(diff, diff)) {
            n = steps;
            break;
        }
    }
    _mm256_storeu_pd(a, c0);
    _mm256_storeu_pd(a + 4, c1);
    _mm256_storeu_pd(a + 8, c2);
    _mm256_storeu_pd(a + 12, c3);
    return n;
}
#endif

inline bool ZeroOrNaN(double v) { return v == 0.0 || std::isnan(v); }

// A row of doubles on a 64-byte boundary, kept between fills: the kernel's four-double loads
// then never straddle two cache lines, which costs a third of its time at the order 5.
struct AlignedRow {
    double* data = nullptr;
    size_t size = 0;
    double* Get(size_t n) {
        if (n > size) {
            Release();
            data = static_cast<double*>(::operator new(n * sizeof(double), std::align_val_t(64)));
            size = n;
        }
        return data;
    }
    void Release() {
        if (data) ::operator delete(data, std::align_val_t(64));
        data = nullptr;
        size = 0;
    }
    ~AlignedRow() { Release(); }
};

}  // namespace

void InitMarkovModel(MarkovModel& m, int order) {
    assert(order >= 1 && order <= 12);  // contexts have four possible successors; S fits an int
    m.order = order;
    m.S = 1 << (2 * order);  // 4^order, as the truncated floating-point power gives for order >= 0
    m.valid = false;
    m.P4.assign((size_t)m.S * 4, 0.0);
    m.p.assign((size_t)m.S, 0.0);
}

namespace {

// out[s * 4 + c] = ((double)counts[s * 4 + c] + pseudocount) / totals[s] for the rows s below
// `rows` (no pseudocount added when `shift` is false), four at a time where the machine has
// AVX2: a division is correctly rounded either way, the same bits.
__attribute__((target("avx2"))) void DivideRowsAvx2(const int* counts, bool shift, double pseudocount,
                                                    const double* totals, double* out, int rows) {
    const __m256d add = _mm256_set1_pd(pseudocount);
    for (int s = 0; s < rows; ++s) {
        __m256d v = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + 4 * s)));
        if (shift) v = _mm256_add_pd(v, add);
        _mm256_storeu_pd(out + 4 * s, _mm256_div_pd(v, _mm256_set1_pd(totals[s])));
    }
}

void DivideRows(const int* counts, bool shift, double pseudocount, const double* totals, double* out, int rows) {
    if (HaveAvx2()) return DivideRowsAvx2(counts, shift, pseudocount, totals, out, rows);
    for (int i = 0; i < 4 * rows; ++i) {
        const double v = (double)counts[i];
        out[i] = (shift ? v + pseudocount : v) / totals[i / 4];
    }
}

// Normalises the rows before the first of total 0 (all when none) and returns it, or -1.
int NormalizeRows(MarkovModel& m, const int* counts, bool shift, double pseudocount) {
    const int S = m.S;
    static thread_local std::vector<double> totals;
    totals.resize((size_t)S);
    int zero = -1;
    for (int s = 0; s < S && zero < 0; ++s) {
        // Row s of Genome's PTmp holds counts[s*4 .. s*4+3] at increasing t and 0 elsewhere.
        const int* row = counts + (size_t)s * 4;
        if (shift) {
            double total = 0;
            for (int c = 0; c < 4; ++c) total += (double)row[c] + pseudocount;
            totals[(size_t)s] = total;
        } else {
            int64_t total = 0;
            for (int c = 0; c < 4; ++c) total += (int64_t)row[c];
            totals[(size_t)s] = (double)total;  // exact: four ints
        }
        if (totals[(size_t)s] == 0) zero = s;
    }
    DivideRows(counts, shift, pseudocount, totals.data(), m.P4.data(), zero < 0 ? S : zero);
    m.valid = zero < 0;
    return zero;
}

}  // namespace

int NormalizeMarkov(MarkovModel& m, const int* counts) { return NormalizeRows(m, counts, false, 0); }

int NormalizeMarkov(MarkovModel& m, const int* counts, double pseudocount) {
    return NormalizeRows(m, counts, pseudocount != 0, pseudocount);
}

void StationaryMarkov(MarkovModel& m) {
    const size_t S = (size_t)m.S;
    static thread_local AlignedRow transitions, current, scratch, repeat;
    double* P = transitions.Get(S * 4);
    double* a = current.Get(S);
    double* b = scratch.Get(S);
    double* saved = repeat.Get(S);
    std::memcpy(P, m.P4.data(), S * 4 * sizeof(double));
    for (size_t t = 0; t < S; ++t) {
        a[t] = 0.0;
        b[t] = 0.0;
    }
    a[0] = 1.0;  // context 0
    int made = 0;
#ifdef MM_STEPS16
    if (S == 16 && HaveAvx2()) made = Steps16(P, a, 1024);
#endif
    if (made < 1024) Steps(P, a, b, saved, (int)S, 1024 - made);
    // The matrix products sum from 0.0 and never give -0.0; the left-to-right sums here can.
    // Adding 0.0 turns -0.0 into 0.0 and leaves every other value as it is.
    for (size_t t = 0; t < S; ++t) m.p[t] = a[t] + 0.0;
}

bool MarkovSingular(const MarkovModel& m) {
    const int S = m.S;
    const int Q = S / 4;
    const double* p = m.p.data();
    const double* P4 = m.P4.data();

    // Entry (s, t) of P - I + Pi is (P[s][t] - I[s][t]) + p[t]. For t neither s nor a successor
    // of s, P[s][t] is +-0.0 (0 / total) and the entry is (+-0.0 - 0.0) + p[t], which is 0.0 or
    // NaN exactly when p[t] is. A row can therefore only vanish when every t with p[t] neither
    // 0.0 nor NaN is s or a successor of s: at most five such t.
    int live[5];
    int nlive = 0;
    for (int t = 0; t < S; ++t) {
        if (!ZeroOrNaN(p[t])) {
            if (nlive == 5) return false;
            live[nlive++] = t;
        }
    }

    for (int s = 0; s < S; ++s) {
        const int first = (s % Q) * 4;  // successors: first .. first+3
        bool candidate = true;
        for (int i = 0; i < nlive && candidate; ++i) {
            const int t = live[i];
            if (t != s && (t < first || t >= first + 4)) candidate = false;
        }
        if (!candidate) continue;
        bool vanishes = true;
        bool selfSeen = false;
        for (int c = 0; c < 4 && vanishes; ++c) {
            const int t = first + c;
            const double id = (t == s) ? 1.0 : 0.0;
            if (t == s) selfSeen = true;
            if (!ZeroOrNaN((P4[(size_t)s * 4 + c] - id) + p[t])) vanishes = false;
        }
        // The diagonal cell when s is not its own successor: P[s][s] is +-0.0 there.
        if (vanishes && !selfSeen && !ZeroOrNaN((0.0 - 1.0) + p[s])) vanishes = false;
        if (vanishes) return true;
    }
    return false;
}
