#include "src/rowparse.h"

#include <immintrin.h>

#include <climits>
#include <cstdint>

#include "common/cpufeatures.h"

static inline bool IsDigit(char c) { return (unsigned)(c - '0') < 10u; }

// A field ends at a tab, at a NUL, or at a newline, the line's last byte, which belongs to it.
static inline bool EndsField(char c) { return c == '\t' || c == '\0' || c == '\n'; }

// Reads one field like atoi and leaves p on the tab, NUL or newline that ends it.
static inline int ReadField(const char*& p) {
    while (*p == ' ' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') {
        neg = (*p == '-');
        ++p;
    }
    long long v = 0;
    while (IsDigit(*p)) {
        if (v <= (long long)INT_MAX + 1) v = v * 10 + (*p - '0');
        ++p;
    }
    while (!EndsField(*p)) ++p;
    if (neg) {
        v = -v;
        return v < INT_MIN ? INT_MIN : (int)v;
    }
    return v > INT_MAX ? INT_MAX : (int)v;
}

// Marks the fields n .. n+w-1 (w <= 16) whose bits are set in m, within the first presentCap.
static inline void MarkPresent(uint64_t* present, int n, uint64_t m, int w, int presentCap) {
    if (n >= presentCap) return;
    if (n + w > presentCap) m &= (uint64_t(1) << (presentCap - n)) - 1;
    present[n / 64] |= m << (n % 64);
    if (n % 64 > 64 - w && (m >> (64 - n % 64)) != 0) present[n / 64 + 1] |= m >> (64 - n % 64);
}

// Runs of sixteen one-digit fields, each followed by one tab (32 bytes), taken while they last
// and there is room for them: the bulk of a sparse count row. Returns the fields taken.
template <class T>
__attribute__((target("avx2,bmi2"))) static int TakeDigitRun(const char* p, T* counts, int n,
                                                              int cap, uint64_t* present,
                                                              int presentCap) {
    const __m256i tab = _mm256_set1_epi8('\t'), zero = _mm256_set1_epi8('0');
    const __m256i nine = _mm256_set1_epi8((char)(9 ^ 0x80)), flip = _mm256_set1_epi8((char)0x80);
    const __m256i lowByte = _mm256_set1_epi16(0x00ff), none = _mm256_setzero_si256();
    // The marks of the present 64-field word and of the one after it, written out as the run
    // leaves them (a store per word, not per step).
    int word = n / 64;
    uint64_t lo = 0, hi = 0;
    int taken = 0;
    while (n + taken + 16 <= cap) {
        const __m256i v = _mm256_loadu_si256((const __m256i*)(p + 2 * taken));
        const __m256i d = _mm256_sub_epi8(v, zero);
        const unsigned tabs = (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, tab));
        const unsigned notDigits =
            (unsigned)_mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_xor_si256(d, flip), nine));
        if (tabs != 0xaaaaaaaau || (notDigits & 0x55555555u) != 0) break;
        const __m256i vals = _mm256_and_si256(d, lowByte);
        T* out = counts + n + taken;
        if (sizeof(T) == 1) {
            _mm_storeu_si128((__m128i*)out, _mm_packus_epi16(_mm256_castsi256_si128(vals), _mm256_extracti128_si256(vals, 1)));
        } else {
            _mm256_storeu_si256((__m256i*)out, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(vals)));
            _mm256_storeu_si256((__m256i*)(out + 8), _mm256_cvtepu16_epi32(_mm256_extracti128_si256(vals, 1)));
        }
        const int at = n + taken;
        if (present && at < presentCap) {
            const unsigned above = (unsigned)_mm256_movemask_epi8(_mm256_cmpgt_epi16(vals, none));
            uint64_t m = _pext_u32(above, 0x55555555u);
            if (at + 16 > presentCap) m &= (uint64_t(1) << (presentCap - at)) - 1;
            int off = at - word * 64;
            if (off >= 64) {
                if (lo) present[word] |= lo;
                ++word;
                lo = hi;
                hi = 0;
                off -= 64;
            }
            lo |= m << off;
            if (off > 48) hi |= m >> (64 - off);
        }
        taken += 16;
    }
    if (lo) present[word] |= lo;
    if (hi) present[word + 1] |= hi;
    return taken;
}

// With kPresent, also marks in `present` the counts among the first presentCap that are at
// least 1, and tells in *negative whether any of them is below 0. Counts stored as bytes
// (T = int8_t) clear *fits where one does not fit a byte.
template <bool kPresent, class T>
static inline int ParseRowT(const char* p, T* counts, int cap, int* len, uint64_t* present,
                            int presentCap, bool* negative, bool* fits = nullptr) {
    // The two leading fields are skipped unread; the third is the length. A newline at the
    // start of a field is a field of its own (a line that ends in a tab), and the last.
    for (int field = 0; field < 3; ++field) {
        while (*p == '\t') ++p;
        if (*p == '\0') return -1;
        if (field < 2) {
            while (!EndsField(*p)) ++p;
            if (*p != '\t') return -1;  // the row ends after one or two fields
        } else {
            *len = ReadField(p);
            if (*p != '\t') return 0;
        }
    }
    int n = 0;
    const __m128i tab = _mm_set1_epi8('\t'), zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8((char)(9 ^ 0x80)), flip = _mm_set1_epi8((char)0x80);
    const __m128i lowByte = _mm_set1_epi16(0x00ff), none = _mm_setzero_si128();
    const bool avx2 = HaveAvx2();
    for (;;) {
        while (*p == '\t') ++p;
        if (*p == '\0') break;
        if (avx2 && n + 16 <= cap) {
            const int taken = TakeDigitRun(p, counts, n, cap, kPresent ? present : nullptr, presentCap);
            if (taken > 0) {
                n += taken;
                p += 2 * taken;
                continue;
            }
        }
        // Sixteen bytes of eight one-digit fields, each followed by one tab, taken in one step.
        if (n + 8 <= cap) {
            const __m128i v = _mm_loadu_si128((const __m128i*)p);
            const __m128i d = _mm_sub_epi8(v, zero);
            const int tabs = _mm_movemask_epi8(_mm_cmpeq_epi8(v, tab));
            const int digits = ~_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_xor_si128(d, flip), nine)) & 0xffff;
            if (tabs == 0xaaaa && (digits & 0x5555) == 0x5555) {
                const __m128i vals = _mm_and_si128(d, lowByte);
                if (sizeof(T) == 1) {
                    _mm_storel_epi64((__m128i*)(counts + n), _mm_packus_epi16(vals, none));
                } else {
                    _mm_storeu_si128((__m128i*)(counts + n), _mm_unpacklo_epi16(vals, none));
                    _mm_storeu_si128((__m128i*)(counts + n + 4), _mm_unpackhi_epi16(vals, none));
                }
                if (kPresent) {
                    // One bit per field with a digit above 0, the first field lowest.
                    const uint64_t m = (uint64_t)(unsigned)_mm_movemask_epi8(
                                           _mm_packs_epi16(_mm_cmpgt_epi16(vals, none), none)) & 0xff;
                    MarkPresent(present, n, m, 8, presentCap);
                }
                n += 8;
                p += 16;
                continue;
            }
        }
        int v;
        // Common case: up to nine digits and then a tab, a newline or the end.
        if (IsDigit(p[0])) {
            unsigned u = (unsigned)(p[0] - '0');
            const char* q = p + 1;
            while (IsDigit(*q) && q - p < 9) u = u * 10 + (unsigned)(*q++ - '0');
            if (!IsDigit(*q)) {
                v = (int)u;
                while (!EndsField(*q)) ++q;
                p = q;
            } else {
                v = ReadField(p);
            }
        } else {
            v = ReadField(p);
        }
        if (n < cap) {
            counts[n] = (T)v;
            if (sizeof(T) == 1 && (v < INT8_MIN || v > INT8_MAX)) *fits = false;
        }
        if (kPresent && n < presentCap) {
            if (v >= 1) present[n / 64] |= uint64_t(1) << (n % 64);
            if (v < 0) *negative = true;
        }
        ++n;
        if (*p != '\t') break;  // a NUL or the newline: the row is over
    }
    return n;
}

int ParseRow(const char* p, int* counts, int cap, int* len) {
    return ParseRowT<false>(p, counts, cap, len, nullptr, 0, nullptr);
}

int ParseRowBytes(const char* p, int8_t* counts, int cap, int* len, bool* fits) {
    *fits = true;
    return ParseRowT<false>(p, counts, cap, len, nullptr, 0, nullptr, fits);
}

int ParseRowPresent(const char* p, int* counts, int cap, int* len, uint64_t* present,
                    int presentCap, bool* negative) {
    *negative = false;
    return ParseRowT<true>(p, counts, cap, len, present, presentCap, negative);
}
