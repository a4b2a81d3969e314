#include "src/rowparse.h"

#include <emmintrin.h>

#include <climits>
#include <cstdint>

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

// With kPresent, also marks in `present` the counts among the first presentCap that are at
// least 1, and tells in *negative whether any of them is below 0.
template <bool kPresent>
static inline int ParseRowT(const char* p, int* counts, int cap, int* len, uint64_t* present,
                            int presentCap, bool* negative) {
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
    for (;;) {
        while (*p == '\t') ++p;
        if (*p == '\0') break;
        // Sixteen bytes of eight one-digit fields, each followed by one tab: the bulk of a
        // sparse count row, taken in one step.
        if (n + 8 <= cap) {
            const __m128i v = _mm_loadu_si128((const __m128i*)p);
            const __m128i d = _mm_sub_epi8(v, zero);
            const int tabs = _mm_movemask_epi8(_mm_cmpeq_epi8(v, tab));
            const int digits = ~_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_xor_si128(d, flip), nine)) & 0xffff;
            if (tabs == 0xaaaa && (digits & 0x5555) == 0x5555) {
                const __m128i vals = _mm_and_si128(d, lowByte);
                _mm_storeu_si128((__m128i*)(counts + n), _mm_unpacklo_epi16(vals, none));
                _mm_storeu_si128((__m128i*)(counts + n + 4), _mm_unpackhi_epi16(vals, none));
                if (kPresent && n < presentCap) {
                    // One bit per field with a digit above 0, the first field lowest.
                    uint64_t m = (uint64_t)(unsigned)_mm_movemask_epi8(
                                     _mm_packs_epi16(_mm_cmpgt_epi16(vals, none), none)) & 0xff;
                    if (n + 8 > presentCap) m &= (1u << (presentCap - n)) - 1;
                    present[n / 64] |= m << (n % 64);
                    if (n % 64 > 56 && m >> (64 - n % 64)) present[n / 64 + 1] |= m >> (64 - n % 64);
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
        if (n < cap) counts[n] = v;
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

int ParseRowPresent(const char* p, int* counts, int cap, int* len, uint64_t* present,
                    int presentCap, bool* negative) {
    *negative = false;
    return ParseRowT<true>(p, counts, cap, len, present, presentCap, negative);
}
