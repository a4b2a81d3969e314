#include "src/slotclasscounts.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/cpufeatures.h"
#include "src/carriedqueries.h"
#include "src/scoresetup.h"

__attribute__((target("popcnt"))) static size_t BitsInPopcnt(const uint64_t* a, const uint64_t* b, size_t n) {
    size_t bits = 0;
    for (size_t i = 0; i < n; ++i) bits += (size_t)_mm_popcnt_u64(b ? a[i] ^ b[i] : a[i]);
    return bits;
}

size_t BitsIn(const uint64_t* a, const uint64_t* b, size_t n) {
    if (HaveAvx2()) return BitsInPopcnt(a, b, n);
    size_t bits = 0;
    for (size_t i = 0; i < n; ++i) bits += CountBitsOf(b ? a[i] ^ b[i] : a[i]);
    return bits;
}

void BuildSlotLanes(const QueryWordSets& qs, SlotLanes& lanes) {
    lanes = SlotLanes();
    lanes.laneOf.assign(qs.slots, UINT32_MAX);
    int k = -1;
    std::vector<const ScoreSetup*> setupOf;
    for (size_t q = 0; q < qs.slots; ++q)
        if (qs.bySlot[q]) {
            lanes.laneOf[q] = (uint32_t)lanes.lanes++;
            setupOf.push_back(qs.bySlot[q]);
            k = qs.bySlot[q]->k;
        }
    const size_t words = qs.stride ? qs.present.size() / qs.stride : 0;
    lanes.stride = (lanes.lanes + 63) / 64;
    lanes.present.assign(words * lanes.stride, 0);
    lanes.twice.assign(words * lanes.stride, 0);
    if (k >= 1 && k <= 8) BuildCompositionClasses(k, lanes.classes);
    std::vector<int64_t> total(lanes.classes.first.size());
    for (size_t q = 0; q < qs.slots; ++q) {
        const ScoreSetup* s = qs.bySlot[q];
        if (!s) continue;
        const size_t lane = lanes.laneOf[q];
        const uint64_t bit = uint64_t(1) << (lane % 64);
        std::fill(total.begin(), total.end(), 0);
        for (int l : s->queryWords) {
            lanes.present[(size_t)l * lanes.stride + lane / 64] |= bit;
            if (s->counts1[l] >= 2) lanes.twice[(size_t)l * lanes.stride + lane / 64] |= bit;
            if (lanes.classes.k < 1) continue;
            int64_t& t = total[ClassOfWord(lanes.classes, (uint64_t)l)];
            t += qs.weights ? qs.weights[(size_t)l] : 1;
            lanes.largestClassTotal = std::max(lanes.largestClassTotal, t);
        }
    }
    lanes.twiceStart.assign(words + 1, 0);
    for (size_t l = 0; l < words; ++l) {
        for (size_t j = 0; j < lanes.stride; ++j)
            for (uint64_t m = lanes.twice[l * lanes.stride + j]; m; m &= m - 1) {
                const size_t q = j * 64 + (size_t)__builtin_ctzll(m);
                lanes.twiceLane.push_back((uint32_t)q);
                lanes.twiceCount.push_back(setupOf[q]->counts1[l]);
            }
        lanes.twiceStart[l + 1] = (uint32_t)lanes.twiceLane.size();
    }
}

// Adds `step` to the counts of class `cls` of every slot set in the qs.stride blocks at `bits`
// (counts of bytes wrap around, their true values lying in 0 .. 255).
template <class Lane>
static void StepSlotsPlain(SlotClassCounts& c, Lane* once, const uint64_t* bits, size_t stride, uint32_t cls,
                           int32_t step) {
    once += (size_t)cls * c.row;
    int64_t held = 0;
    for (size_t j = 0; j < stride; ++j) {
        held += (int64_t)CountBitsOf(bits[j]);
        for (uint64_t m = bits[j]; m; m &= m - 1) {
            Lane& x = once[j * 64 + (size_t)__builtin_ctzll(m)];
            x = (Lane)((uint32_t)x + (uint32_t)step);
        }
    }
    c.classTotal[cls] += held * step;
}

// Lane i of entry b is all ones where bit i of b is set: eight slots' bits as a mask of lanes.
struct LaneMasks {
    alignas(32) int32_t lanes[256][8];
    LaneMasks() {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i) lanes[b][i] = (b >> i) & 1 ? -1 : 0;
    }
};
static const LaneMasks kLaneMasks;

// The same, a vector of slots whatever they hold: a word is held by a fifth of the slots, so
// the slots one by one would mostly wait on the bits. Eight counts of 32 bits a vector, or 32
// bytes, each byte's bit spread to its lane by a shuffle.
__attribute__((target("avx2,popcnt"))) static void StepSlotsAvx2(SlotClassCounts& c, int32_t* once,
                                                                 const uint64_t* bits, size_t stride,
                                                                 uint32_t cls, int32_t step) {
    once += (size_t)cls * c.row;
    const __m256i by = _mm256_set1_epi32(step);
    for (size_t q = 0; q < c.row; q += 8) {
        const size_t byte = (size_t)(bits[q / 64] >> (q % 64)) & 255;
        const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneMasks.lanes[byte]));
        __m256i* at = reinterpret_cast<__m256i*>(once + q);
        _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), _mm256_and_si256(mask, by)));
    }
    int64_t held = 0;
    for (size_t j = 0; j < stride; ++j) held += _mm_popcnt_u64(bits[j]);
    c.classTotal[cls] += held * step;
}

__attribute__((target("avx2,popcnt"))) static void StepSlotsAvx2(SlotClassCounts& c, uint8_t* once,
                                                                 const uint64_t* bits, size_t stride,
                                                                 uint32_t cls, int32_t step) {
    once += (size_t)cls * c.row;
    const __m256i by = _mm256_set1_epi8((char)step);
    // Byte i of the 32 bits to lane i: bytes 0 and 1 to the low half's eight lanes each, 2 and 3
    // to the high half's; then each lane keeps its own bit.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2,
                                            3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bit = _mm256_set1_epi64x((long long)0x8040201008040201ULL);
    for (size_t q = 0; q < c.row; q += 32) {
        const uint32_t b32 = (uint32_t)(bits[q / 64] >> (q % 64));
        const __m256i lanes = _mm256_shuffle_epi8(_mm256_set1_epi32((int)b32), spread);
        const __m256i mask = _mm256_cmpeq_epi8(_mm256_and_si256(lanes, bit), bit);
        __m256i* at = reinterpret_cast<__m256i*>(once + q);
        _mm256_storeu_si256(at, _mm256_add_epi8(_mm256_loadu_si256(at), _mm256_and_si256(mask, by)));
    }
    int64_t held = 0;
    for (size_t j = 0; j < stride; ++j) held += _mm_popcnt_u64(bits[j]);
    c.classTotal[cls] += held * step;
}

template <class Lane>
static void CarryLanes(const SlotLanes& qs, const WeightRow& w,
                       const uint64_t* present2, const uint64_t* twice2, size_t blocks, SlotClassCounts& c,
                       std::vector<Lane>& lanes, bool fresh) {
    const CompositionClasses& classes = qs.classes;
    const size_t nclasses = classes.first.size(), stride = qs.stride;
    if (fresh) lanes.assign(nclasses * c.row, 0);
    Lane* once = lanes.data();
    using Step = void (*)(SlotClassCounts&, Lane*, const uint64_t*, size_t, uint32_t, int32_t);
    const Step step = HaveAvx2() ? static_cast<Step>(StepSlotsAvx2) : StepSlotsPlain<Lane>;
    for (size_t b = 0; b < blocks; ++b)
        for (uint64_t m = c.present[b] ^ present2[b]; m; m &= m - 1) {
            const int bit = __builtin_ctzll(m);
            const size_t l = b * 64 + (size_t)bit;
            const int32_t wl = w ? w[l] : 1;
            step(c, once, &qs.present[l * stride], stride, ClassOfWord(classes, l),
                 (present2[b] >> bit) & 1 ? wl : -wl);
        }
    // A word held twice or more by both has a cmin of its own: out of the class counts.
    for (size_t b = 0; b < blocks; ++b)
        for (uint64_t m = c.twice[b] ^ twice2[b]; m; m &= m - 1) {
            const int bit = __builtin_ctzll(m);
            const size_t l = b * 64 + (size_t)bit;
            const int32_t wl = w ? w[l] : 1;
            step(c, once, &qs.twice[l * stride], stride, ClassOfWord(classes, l), (twice2[b] >> bit) & 1 ? -wl : wl);
        }
}

void CarrySlotClassCounts(const SlotLanes& qs, const WeightRow& w, uint64_t window, const uint64_t* present2, const uint64_t* twice2, size_t blocks,
                          SlotClassCounts& c) {
    if (c.window == window && window != 0) return;
    const size_t nclasses = qs.classes.first.size();
    // Rows of whole vectors of lanes, which read no further than a word's blocks of bits.
    const size_t row = (qs.lanes + 31) / 32 * 32;
    const bool narrow = qs.largestClassTotal <= 255;
    bool fresh = c.of != &qs || c.row != row || c.narrow != narrow || c.present.size() != blocks ||
                 c.classTotal.size() != nclasses || c.window == 0;
    c.windowWords = BitsIn(present2, nullptr, blocks);
    // Made anew, a window costs its words; carried, the words that changed.
    if (!fresh)
        fresh = BitsIn(c.present.data(), present2, blocks) + BitsIn(c.twice.data(), twice2, blocks) >
                c.windowWords + BitsIn(twice2, nullptr, blocks);
    if (fresh) {
        c.of = &qs;
        c.row = row;
        c.narrow = narrow;
        c.classTotal.assign(nclasses, 0);
        c.present.assign(blocks, 0);
        c.twice.assign(blocks, 0);
    }
    if (narrow)
        CarryLanes(qs, w, present2, twice2, blocks, c, c.once8, fresh);
    else
        CarryLanes(qs, w, present2, twice2, blocks, c, c.once32, fresh);
    std::copy(present2, present2 + blocks, c.present.begin());
    std::copy(twice2, twice2 + blocks, c.twice.begin());
    c.window = window;
}

// The classes some slot counts, in increasing order.
static size_t CountedClasses(const SlotClassCounts& c, size_t nclasses, uint32_t* counted) {
    size_t n = 0;
    for (size_t k = 0; k < nclasses; ++k) {
        counted[n] = (uint32_t)k;
        n += c.classTotal[k] != 0;
    }
    return n;
}

// The lanes a product covers: those with queries, in whole blocks of 16 (a row's last lanes
// past them hold nothing).
static size_t SummedLanes(const SlotClassCounts& c) {
    return c.of ? std::min(c.row, (c.of->lanes + 15) / 16 * 16) : c.row;
}

template <class Lane>
static void SlotClassSumsPlain(const SlotClassCounts& c, const Lane* once, const uint32_t* counted, size_t n,
                               const double* value, double* sums) {
    for (size_t q = 0; q < SummedLanes(c); ++q) {
        double acc = 0.0;
        for (size_t i = 0; i < n; ++i) acc = std::fma(value[counted[i]], (double)once[counted[i] * c.row + q], acc);
        sums[q] = acc;
    }
}

// Four slots' counts as four doubles (exact).
__attribute__((target("avx2,fma"))) static inline __m256d FourCounts(const int32_t* p) {
    return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
// Bytes: each in the low bits of 2^52's mantissa, less 2^52 (exact, and cheaper than converting).
__attribute__((target("avx2,fma"))) static inline __m256d FourCounts(const uint8_t* p) {
    int32_t four;
    std::memcpy(&four, p, 4);
    const __m256i wide = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(four));
    const __m256d magic = _mm256_set1_pd(4503599627370496.0);  // 2^52
    return _mm256_sub_pd(_mm256_or_pd(_mm256_castsi256_pd(wide), magic), magic);
}

template <class Lane>
__attribute__((target("avx2,fma"))) static void SlotClassSumsAvx2(const SlotClassCounts& c, const Lane* once,
                                                              const uint32_t* counted, size_t n,
                                                              const double* value, double* sums) {
    // Sixteen slots in four chains of additions, so that none waits on its last addition.
    const size_t lanes = SummedLanes(c);
    for (size_t q = 0; q < lanes; q += 16) {
        __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        const Lane* base = once + q;
        for (size_t i = 0; i < n; ++i) {
            const __m256d f = _mm256_set1_pd(value[counted[i]]);
            const Lane* p = base + (size_t)counted[i] * c.row;
            a0 = _mm256_fmadd_pd(f, FourCounts(p), a0);
            a1 = _mm256_fmadd_pd(f, FourCounts(p + 4), a1);
            a2 = _mm256_fmadd_pd(f, FourCounts(p + 8), a2);
            a3 = _mm256_fmadd_pd(f, FourCounts(p + 12), a3);
        }
        _mm256_storeu_pd(sums + q, a0);
        _mm256_storeu_pd(sums + q + 4, a1);
        _mm256_storeu_pd(sums + q + 8, a2);
        _mm256_storeu_pd(sums + q + 12, a3);
    }
}

template <class Lane>
static void SumLanes(const SlotClassCounts& c, const Lane* once, const uint32_t* counted, size_t n,
                     const double* value, double* sums) {
    if (HaveAvx2Fma())
        SlotClassSumsAvx2(c, once, counted, n, value, sums);
    else
        SlotClassSumsPlain(c, once, counted, n, value, sums);
}

void SlotClassSums(SlotClassCounts& c, size_t nclasses, const double* value, double* sums) {
    c.counted.resize(nclasses);
    const size_t n = CountedClasses(c, nclasses, c.counted.data());
    if (c.narrow)
        SumLanes(c, c.once8.data(), c.counted.data(), n, value, sums);
    else
        SumLanes(c, c.once32.data(), c.counted.data(), n, value, sums);
}
