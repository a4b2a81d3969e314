#include "fasta/kmercount.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace {

struct CodeTable {
    uint8_t code[256];
    CodeTable() {
        std::fill(code, code + 256, kNotBase);
        const char* bases = "ACGT";
        for (uint8_t b = 0; b < 4; b++) {
            code[static_cast<unsigned char>(bases[b])] = b;
            code[static_cast<unsigned char>(bases[b] + ('a' - 'A'))] = b;
        }
    }
};
const CodeTable kCodes;

// White space of FASTA text (' ', \t, \n, \v, \f, \r): passed over by the tally.
inline bool IsBlank(uint8_t c) { return c == ' ' || static_cast<uint8_t>(c - 9) <= 4; }

uint32_t WordMask(int k) { return k >= 16 ? ~0u : (1u << (2 * k)) - 1; }

// Steps the edge over codes[e.pos..to) and calls visit(word) for every word of length k >= 1
// that ends at a position >= countFrom. The edge never moves backwards.
template <class Visit>
inline void Sweep(WordEdge& e, const uint8_t* codes, uint64_t to, uint64_t countFrom, int k,
                  Visit visit) {
    if (to <= e.pos) return;
    const uint32_t mask = WordMask(k);
    const uint64_t need = static_cast<uint64_t>(k);
    uint32_t word = e.word;
    uint64_t run = e.run;
    uint64_t p = e.pos;
    for (uint64_t stop = std::min(to, std::max(countFrom, p)); p < stop; p++) {
        uint8_t c = codes[p];
        word = ((word << 2) | (c & 3u)) & mask;
        run = c < 4 ? run + 1 : 0;
    }
    for (; p < to; p++) {
        uint8_t c = codes[p];
        word = ((word << 2) | (c & 3u)) & mask;
        run = c < 4 ? run + 1 : 0;
        if (run >= need) visit(word);
    }
    e.pos = to;
    e.word = word;
    e.run = run;
}

// Moves the window's words from the last window to the one starting at s, of length len:
// leave(w) for each word that leaves, enter(w) for each word that enters.
template <class Leave, class Enter>
inline void Slide(WindowCounter& wc, uint64_t s, uint64_t len, Leave leave, Enter enter) {
    const int k = wc.k;
    if (wc.have) {
        // Words of the last window that start before s end in [ps + k - 1, s + k - 1).
        const uint64_t ps = wc.start;
        if (wc.leave.pos < ps) wc.leave = WordEdge{ps, 0, 0};
        Sweep(wc.leave, wc.codes, std::min(ps + wc.W, s + k - 1), ps + k - 1, k, leave);
    }
    // Words of this window that the last one lacked end in [max(ps + W, s + k - 1), s + len).
    if (wc.enter.pos < s) wc.enter = WordEdge{s, 0, 0};
    Sweep(wc.enter, wc.codes, s + len, s + k - 1, k, enter);
}

// Tallies the words that end in p[0..n) into counts, carrying word and run (capped at need)
// in and out; code(byte) is a byte's base code. A word that is no word (run below need) goes
// to the spare entry counts[4^k], so that the loop has no branch.
template <class Code>
inline void TallyRange(const uint8_t* p, size_t n, uint32_t mask, uint32_t need, uint32_t& word,
                       uint32_t& run, uint64_t* counts, Code code) {
    const uint32_t spare = mask + 1;
    uint32_t w = word, r = run;
    for (size_t i = 0; i < n; i++) {
        if (Code::kHasBlanks && IsBlank(p[i])) continue;
        const uint32_t c = code(p[i]);
        w = ((w << 2) | (c & 3u)) & mask;
        r = c < 4 ? r + (r < need) : 0;
        counts[r >= need ? w : spare]++;
    }
    word = w;
    run = r;
}

struct TextCode {
    static constexpr bool kHasBlanks = false;
    uint8_t operator()(uint8_t byte) const { return kCodes.code[byte]; }
    static unsigned Blanks16(const uint8_t*) { return 0; }
    // Sixteen bytes of sequence text: their base codes (A, C, G, T in either case give
    // 0..3 from bits 1 and 2 of the letter) and whether each is no base (0xFF).
    static void Classify16(const uint8_t* p, uint8_t* codes, uint8_t* bad) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i low = _mm_or_si128(v, _mm_set1_epi8(0x20));
        const __m128i base = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(low, _mm_set1_epi8('a')), _mm_cmpeq_epi8(low, _mm_set1_epi8('c'))),
            _mm_or_si128(_mm_cmpeq_epi8(low, _mm_set1_epi8('g')), _mm_cmpeq_epi8(low, _mm_set1_epi8('t'))));
        const __m128i code = _mm_and_si128(_mm_xor_si128(_mm_srli_epi16(v, 1), _mm_srli_epi16(v, 2)), _mm_set1_epi8(3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes), code);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bad), _mm_andnot_si128(base, _mm_set1_epi8(-1)));
    }
};
// Sequence lines as FASTA holds them: the text's codes, white space passed over.
struct LineCode : TextCode {
    static constexpr bool kHasBlanks = true;
    // Bit j set when byte j of the sixteen at p is white space.
    static unsigned Blanks16(const uint8_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i low = _mm_sub_epi8(v, _mm_set1_epi8(9));
        const __m128i ctl = _mm_cmpeq_epi8(_mm_min_epu8(low, _mm_set1_epi8(4)), low);
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(ctl, _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))));
    }
};
struct SameCode {
    static constexpr bool kHasBlanks = false;
    uint8_t operator()(uint8_t c) const { return c; }
    static unsigned Blanks16(const uint8_t*) { return 0; }
    static void Classify16(const uint8_t* p, uint8_t* codes, uint8_t* bad) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes), _mm_and_si128(v, _mm_set1_epi8(3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bad), _mm_cmpgt_epi8(v, _mm_set1_epi8(3)));
    }
};

// Positions tallied into the 16-bit counters between two spills: a block of kHotBlock more
// may follow the check, and no counter can pass 65,535.
constexpr size_t kHotBlock = 4096;
constexpr uint64_t kHotLimit = 65535 - kHotBlock;

// Adds the 16-bit counters of the even and the odd positions (each table as long as the
// counts, spare entry included) to the counts and clears them, eight at a time.
// The first spill of a tally sets the counts, which StartTally left unset.
void SpillHot(WordTally& t) {
    const size_t words = t.counts.size();
    uint64_t* __restrict counts = t.counts.data();
    uint16_t* __restrict even = t.hot.data();
    uint16_t* __restrict odd = even + words;
    // Their sum fits 16 bits, as at most kHotLimit + kHotBlock positions went in.
    const bool add = t.spilled;
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 8 <= words; i += 8) {
        __m128i* e = reinterpret_cast<__m128i*>(even + i);
        __m128i* o = reinterpret_cast<__m128i*>(odd + i);
        const __m128i sum = _mm_add_epi16(_mm_loadu_si128(e), _mm_loadu_si128(o));
        _mm_storeu_si128(e, zero);
        _mm_storeu_si128(o, zero);
        const __m128i lo = _mm_unpacklo_epi16(sum, zero), hi = _mm_unpackhi_epi16(sum, zero);
        __m128i wide[4] = {_mm_unpacklo_epi32(lo, zero), _mm_unpackhi_epi32(lo, zero),
                           _mm_unpacklo_epi32(hi, zero), _mm_unpackhi_epi32(hi, zero)};
        __m128i* c = reinterpret_cast<__m128i*>(counts + i);
        for (int j = 0; j < 4; j++) {
            if (add) wide[j] = _mm_add_epi64(wide[j], _mm_loadu_si128(c + j));
            _mm_storeu_si128(c + j, wide[j]);
        }
    }
    for (; i < words; i++) {
        const uint64_t sum = static_cast<uint64_t>(even[i]) + odd[i];
        counts[i] = add ? counts[i] + sum : sum;
        even[i] = odd[i] = 0;
    }
    t.spilled = true;
    t.hotPositions = 0;
}

// Word lengths up to this are tallied eight positions at a time: each position's word is
// put together from its K codes at once (no chain from one position to the next), so only
// the counting itself is done one word at a time.
constexpr int kVectorMaxK = 7;

// Writes the codes of up to `most` positions from the text p[0..n) to codes and bad, passing
// over white space; returns the positions written and sets `used` to the bytes taken. Sixteen
// bytes at a time where they hold no white space or one run of it (a line end); the arrays
// need 32 bytes of room beyond `most`.
template <class Code>
size_t FillCodes(const uint8_t* p, size_t n, size_t most, uint8_t* codes, uint8_t* bad, size_t& used, Code code) {
    size_t i = 0, o = 0;
    while (o + 16 <= most && i + 32 <= n) {
        const unsigned blanks = Code::Blanks16(p + i);
        Code::Classify16(p + i, codes + o, bad + o);
        if (blanks == 0) {
            i += 16;
            o += 16;
            continue;
        }
        const unsigned b = static_cast<unsigned>(__builtin_ctz(blanks)), run = blanks >> b;
        if ((run & (run + 1)) == 0) {
            // One run of r blanks at b: the bytes after it are classified again, moved down.
            const unsigned r = static_cast<unsigned>(__builtin_ctz(~run));
            Code::Classify16(p + i + b + r, codes + o + b, bad + o + b);
            i += 16;
            o += 16 - r;
            continue;
        }
        for (const size_t stop = i + 16; i < stop; i++) {
            const uint8_t c = code(p[i]);
            codes[o] = c & 3;
            bad[o] = c < 4 ? 0 : 0xFF;
            o += !(Code::kHasBlanks && IsBlank(p[i]));
        }
    }
    for (; o < most && i < n; i++) {
        const uint8_t c = code(p[i]);
        codes[o] = c & 3;
        bad[o] = c < 4 ? 0 : 0xFF;
        o += !(Code::kHasBlanks && IsBlank(p[i]));
    }
    used = i;
    return o;
}

template <int K, class Code>
void TallyVector(WordTally& t, const uint8_t* p, size_t n, Code code) {
    constexpr size_t kBlock = kHotBlock, kH = K - 1;  // kH codes of history before each block
    constexpr uint16_t kSpare = uint16_t(1) << (2 * K);
    uint8_t codes[kH + kBlock + 32], bad[kH + kBlock + 32];
    // The history from the carried word and run: the last run positions were bases.
    for (size_t j = 0; j < kH; j++) {
        const size_t back = kH - j;  // 1: the last position
        codes[j] = static_cast<uint8_t>((t.word >> (2 * (back - 1))) & 3u);
        bad[j] = back > t.run ? 0xFF : 0;
    }
    uint16_t* even = t.hot.data();
    uint16_t* odd = t.hot.data() + kSpare + 1;
    const __m128i zero = _mm_setzero_si128(), spare = _mm_set1_epi16(static_cast<short>(kSpare));
    while (n > 0) {
        // 16-bit counters, a quarter of the cache of 64-bit ones, are added up before they can overflow.
        if (t.hotPositions > kHotLimit) SpillHot(t);
        size_t used = 0;
        const size_t nb = FillCodes(p, n, kBlock, codes + kH, bad + kH, used, code);
        p += used;
        n -= used;
        if (nb == 0) continue;
        t.length += nb;
        t.hotPositions += nb;
        size_t i = 0;
        // The word ending at block position i is made of codes[i .. i + K).
        i = 0;
        // Sixteen positions at a time: one load of each code offset serves both halves.
        for (; i + 16 <= nb; i += 16) {
            __m128i lo = zero, hi = zero, b = zero;
#pragma GCC unroll 8
            for (int j = 0; j < K; j++) {
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i + j));
                lo = _mm_or_si128(lo, _mm_slli_epi16(_mm_unpacklo_epi8(c, zero), 2 * (K - 1 - j)));
                hi = _mm_or_si128(hi, _mm_slli_epi16(_mm_unpackhi_epi8(c, zero), 2 * (K - 1 - j)));
                b = _mm_or_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bad + i + j)));
            }
            if (_mm_movemask_epi8(b) == 0xFFFF) continue;  // inside a run of N
            const __m128i blo = _mm_unpacklo_epi8(b, b), bhi = _mm_unpackhi_epi8(b, b);
            alignas(16) uint16_t at[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_or_si128(_mm_andnot_si128(blo, lo), _mm_and_si128(blo, spare)));
            _mm_store_si128(reinterpret_cast<__m128i*>(at + 8), _mm_or_si128(_mm_andnot_si128(bhi, hi), _mm_and_si128(bhi, spare)));
#pragma GCC unroll 8
            for (int j = 0; j < 16; j += 2) {
                even[at[j]]++;
                odd[at[j + 1]]++;
            }
        }
        for (; i + 8 <= nb; i += 8) {
            __m128i w = zero, b = zero;
#pragma GCC unroll 8
            for (int j = 0; j < K; j++) {
                const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(codes + i + j));
                w = _mm_or_si128(w, _mm_slli_epi16(_mm_unpacklo_epi8(c, zero), 2 * (K - 1 - j)));
                b = _mm_or_si128(b, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bad + i + j)));
            }
            if ((_mm_movemask_epi8(b) & 0xFF) == 0xFF) continue;  // inside a run of N
            const __m128i b16 = _mm_unpacklo_epi8(b, b);
            const __m128i idx = _mm_or_si128(_mm_andnot_si128(b16, w), _mm_and_si128(b16, spare));
            alignas(16) uint16_t at[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), idx);
            even[at[0]]++;
            odd[at[1]]++;
            even[at[2]]++;
            odd[at[3]]++;
            even[at[4]]++;
            odd[at[5]]++;
            even[at[6]]++;
            odd[at[7]]++;
        }
        for (; i < nb; i++) {
            uint32_t w = 0;
            uint8_t b = 0;
            for (int j = 0; j < K; j++) {
                w = (w << 2) | codes[i + j];
                b |= bad[i + j];
            }
            even[b ? kSpare : w]++;
        }
        std::memmove(codes, codes + nb, kH);
        std::memmove(bad, bad + nb, kH);
    }
    // Carry the last K - 1 positions on as a word and a run.
    uint32_t w = 0, run = 0;
    for (size_t j = 0; j < kH; j++) {
        w = (w << 2) | codes[j];
        run = bad[j] ? 0 : run + 1;
    }
    t.word = w;
    t.run = run;
}

// The bytes of p[0..n) that are not white space.
size_t NonBlanks(const uint8_t* p, size_t n) {
    size_t blanks = 0;
    for (size_t i = 0; i < n; i++) blanks += IsBlank(p[i]);
    return n - blanks;
}

template <class Code>
void TallyPiece(WordTally& t, const uint8_t* p, size_t n, Code code) {
    switch (t.k) {
        case 1: return TallyVector<1>(t, p, n, code);
        case 2: return TallyVector<2>(t, p, n, code);
        case 3: return TallyVector<3>(t, p, n, code);
        case 4: return TallyVector<4>(t, p, n, code);
        case 5: return TallyVector<5>(t, p, n, code);
        case 6: return TallyVector<6>(t, p, n, code);
        case 7: return TallyVector<7>(t, p, n, code);
        default: break;
    }
    t.length += Code::kHasBlanks ? NonBlanks(p, n) : n;
    TallyRange(p, n, WordMask(t.k), static_cast<uint32_t>(t.k), t.word, t.run, t.counts.data(), code);
}

}  // namespace

void StartTally(WordTally& t, int k) {
    assert(k >= 0 && k <= kMaxWordLength);
    t.k = k;
    t.length = 0;
    t.word = t.run = 0;
    // Long words: a fresh table, whose pages only the words counted touch. Short ones are
    // counted in the 16-bit counters, left at 0 by the spill at the end of the last tally,
    // and the first spill sets the counts.
    const bool vector = k >= 1 && k <= kVectorMaxK;
    const size_t hot = vector ? 2 * (WordCountSize(k) + 1) : 0;
    if (k > kVectorMaxK)
        ZeroVector(t.counts, WordCountSize(k) + 1);
    else if (vector)
        t.counts.resize(WordCountSize(k) + 1);
    else
        t.counts.assign(WordCountSize(k) + 1, 0);
    if (t.hot.size() != hot || t.hotPositions != 0) t.hot.assign(hot, 0);
    t.hotPositions = 0;
    t.spilled = false;
}

void TallyText(WordTally& t, const char* seq, size_t n) {
    if (t.k == 0) {
        t.length += n;
        return;
    }
    TallyPiece(t, reinterpret_cast<const uint8_t*>(seq), n, TextCode());
}

void TallyLines(WordTally& t, const char* text, size_t n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    if (t.k == 0) {
        t.length += NonBlanks(p, n);
        return;
    }
    TallyPiece(t, p, n, LineCode());
}

void FinishTally(WordTally& t) {
    const size_t words = WordCountSize(t.k);
    if (t.k == 0) t.counts[0] = t.length + 1;
    if (!t.hot.empty()) SpillHot(t);
    t.counts.resize(words);
}

bool FinishNarrowTally(WordTally& t) {
    if (t.hot.empty() || t.spilled) {
        FinishTally(t);
        return false;
    }
    // Never spilled: no position has left the 16-bit counters, whose sums fit 16 bits.
    const size_t words = WordCountSize(t.k);
    t.narrow.resize(words);
    const uint16_t* __restrict even = t.hot.data();
    const uint16_t* __restrict odd = even + words + 1;
    uint16_t* __restrict out = t.narrow.data();
    size_t i = 0;
    for (; i + 8 <= words; i += 8) {
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(even + i));
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(odd + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi16(e, o));
    }
    for (; i < words; i++) out[i] = static_cast<uint16_t>(even[i] + odd[i]);
    std::memset(t.hot.data(), 0, t.hot.size() * sizeof(t.hot[0]));
    t.hotPositions = 0;
    return true;
}

size_t WordCountSize(int k) { return size_t(1) << (2 * k); }

void EncodeBases(const char* seq, size_t n, uint8_t* codes) {
    for (size_t i = 0; i < n; i++) codes[i] = kCodes.code[static_cast<unsigned char>(seq[i])];
}

void CountWords(const uint8_t* codes, size_t n, int k, uint64_t* counts) {
    assert(k >= 0 && k <= kMaxWordLength);
    if (k == 0) {
        counts[0] += n + 1;
        return;
    }
    WordTally t;
    StartTally(t, k);
    TallyPiece(t, codes, n, SameCode());
    FinishTally(t);
    for (size_t i = 0; i < t.counts.size(); i++) counts[i] += t.counts[i];
}

uint64_t WindowCount(uint64_t n, uint64_t W, uint64_t S) {
    assert(W >= 1 && S >= 1);
    return n < W ? 1 : (n - W) / S + 1;
}

namespace {

// Whether clearing the counts by taking a window's words out beats clearing all of them.
bool ClearsByWords(const WindowCounter& wc) { return WordCountSize(wc.k) > 16 * std::min(wc.n, wc.W) + 4096; }

// What a word leaving or entering does to the counts and bit sets: the bits follow the
// counts without branches (in a window of a few hundred bases most words are held once, so
// whether a count crosses 0 is a coin toss for the branch predictor).
template <bool kTwice, bool kBlocks>
struct PresentEdges {
    int32_t* counts;
    uint64_t* present;
    uint64_t* twice;
    uint64_t* blocks;
    const uint64_t* watch;
    uint64_t* summary;
    // Long words: a word in a block no query holds words in is not counted at all, so that
    // most words read only the watch bits (4^k / 4096 bytes, in cache) and the counts' pages
    // of the other blocks are never written.
    bool Watched(uint32_t w) const { return !kBlocks || ((watch[w >> 12] >> ((w >> 6) & 63)) & 1); }
    void Leave(uint32_t w) const {
        if (!Watched(w)) return;
        const int32_t c = --counts[w];
        uint64_t& p = present[w >> 6];
        p &= ~(uint64_t(c == 0) << (w & 63));
        if (kTwice) twice[w >> 6] &= ~(uint64_t(c == 1) << (w & 63));
        if (kBlocks) {
            uint64_t& b = blocks[w >> 12];
            b &= ~(uint64_t(p == 0) << ((w >> 6) & 63));
            summary[w >> 18] &= ~(uint64_t(b == 0) << ((w >> 12) & 63));
        }
    }
    void Enter(uint32_t w) const {
        if (!Watched(w)) return;
        const int32_t c = counts[w]++;
        present[w >> 6] |= uint64_t(c == 0) << (w & 63);
        if (kTwice) twice[w >> 6] |= uint64_t(c == 1) << (w & 63);
        if (kBlocks) {
            blocks[w >> 12] |= uint64_t(1) << ((w >> 6) & 63);
            summary[w >> 18] |= uint64_t(1) << ((w >> 12) & 63);
        }
    }
};

template <bool kTwice, bool kBlocks>
PresentEdges<kTwice, kBlocks> EdgesOf(WindowCounter& wc) {
    const size_t words = BlockWords(wc.present.size());
    return {wc.counts.data(), wc.present.data(), wc.twice.data(), wc.blocks.data(), wc.watch.data(),
            wc.blocks.data() + (wc.blocks.empty() ? 0 : words)};
}

template <bool kTwice, bool kBlocks>
void SlidePresent(WindowCounter& wc, uint64_t s, uint64_t len) {
    const PresentEdges<kTwice, kBlocks> e = EdgesOf<kTwice, kBlocks>(wc);
    Slide(wc, s, len, [e](uint32_t w) { e.Leave(w); }, [e](uint32_t w) { e.Enter(w); });
}

// Calls leave(w) for every word of the current window.
template <class Leave>
void ForWindowWords(WindowCounter& wc, Leave leave) {
    WordEdge e{wc.start, 0, 0};
    Sweep(e, wc.codes, wc.start + wc.length, wc.start + wc.k - 1, wc.k, leave);
}

}  // namespace

void StartWindows(WindowCounter& wc, const uint8_t* codes, uint64_t n, int k, uint64_t W,
                  uint64_t S, uint64_t first) {
    assert(k >= 0 && k <= kMaxWordLength);
    assert(W >= 1 && W < INT32_MAX && S >= 1);
    const size_t words = WordCountSize(k), blocks = (words + 63) / 64;
    const bool trackBlocks = wc.trackPresent && blocks >= WindowCounter::kBlocksFrom;
    const bool twice = wc.trackPresent && wc.trackTwice;
    // Counts and bit sets left at 0 by EndWindows are used as they are.
    const size_t blockBits = trackBlocks ? BlockWords(blocks) + BlockWords(BlockWords(blocks)) : 0;
    const bool clean = wc.clean && wc.k == k && wc.counts.size() == words &&
                       wc.present.size() == (wc.trackPresent ? blocks : 0) &&
                       wc.twice.size() == (twice ? blocks : 0) && wc.blocks.size() == blockBits;
    if (trackBlocks && wc.watch.size() != BlockWords(blocks)) wc.watch.assign(BlockWords(blocks), ~uint64_t(0));
    wc.codes = codes;
    wc.n = n;
    wc.k = k;
    wc.W = W;
    wc.S = S;
    wc.next = first;
    wc.total = WindowCount(n, W, S);
    wc.have = false;
    wc.clean = false;
    wc.start = wc.length = 0;
    if (!clean) {
        // Long words: fresh zero pages, of which only the watched blocks' are written.
        if (trackBlocks)
            ZeroVector(wc.counts, words);
        else
            wc.counts.assign(words, 0);
        wc.present.assign(wc.trackPresent ? blocks : 0, 0);
        wc.twice.assign(twice ? blocks : 0, 0);
        wc.blocks.assign(blockBits, 0);
    }
    wc.enter = WordEdge{};
    wc.leave = WordEdge{};
}

bool NextWindow(WindowCounter& wc) {
    if (wc.next >= wc.total) return false;
    const uint64_t s = wc.next * wc.S;
    const uint64_t len = std::min(wc.n, wc.W);
    int32_t* counts = wc.counts.data();
    const bool blocks = !wc.blocks.empty();
    if (wc.k == 0) {
        counts[0] = static_cast<int32_t>(len + 1);
        if (wc.trackPresent) wc.present[0] = 1;
        if (wc.trackPresent && wc.trackTwice) wc.twice[0] = len + 1 >= 2;
    } else if (wc.trackPresent && wc.trackTwice) {
        if (blocks)
            SlidePresent<true, true>(wc, s, len);
        else
            SlidePresent<true, false>(wc, s, len);
    } else if (wc.trackPresent) {
        if (blocks)
            SlidePresent<false, true>(wc, s, len);
        else
            SlidePresent<false, false>(wc, s, len);
    } else if (wc.k == 1) {
        // Letters: four counts in registers, where increments of one count in memory would
        // each wait for the one before.
        int32_t d0 = 0, d1 = 0, d2 = 0, d3 = 0;
        Slide(wc, s, len, [&](uint32_t w) {
            d0 -= w == 0;
            d1 -= w == 1;
            d2 -= w == 2;
            d3 -= w == 3;
        }, [&](uint32_t w) {
            d0 += w == 0;
            d1 += w == 1;
            d2 += w == 2;
            d3 += w == 3;
        });
        counts[0] += d0;
        counts[1] += d1;
        counts[2] += d2;
        counts[3] += d3;
    } else {
        Slide(wc, s, len, [counts](uint32_t w) { counts[w]--; }, [counts](uint32_t w) { counts[w]++; });
    }
    wc.start = s;
    wc.length = len;
    wc.next++;
    wc.have = true;
    return true;
}

void EndWindows(WindowCounter& wc) {
    if (!wc.have || wc.k == 0 || !ClearsByWords(wc)) return;
    int32_t* counts = wc.counts.data();
    if (!wc.trackPresent)
        ForWindowWords(wc, [counts](uint32_t w) { counts[w]--; });
    else if (wc.trackTwice && !wc.blocks.empty())
        ForWindowWords(wc, [e = EdgesOf<true, true>(wc)](uint32_t w) { e.Leave(w); });
    else if (wc.trackTwice)
        ForWindowWords(wc, [e = EdgesOf<true, false>(wc)](uint32_t w) { e.Leave(w); });
    else if (!wc.blocks.empty())
        ForWindowWords(wc, [e = EdgesOf<false, true>(wc)](uint32_t w) { e.Leave(w); });
    else
        ForWindowWords(wc, [e = EdgesOf<false, false>(wc)](uint32_t w) { e.Leave(w); });
    wc.have = false;
    wc.clean = true;
}

uint64_t ReverseComplementWord(uint64_t word, int k) {
    uint64_t rc = 0;
    for (int i = 0; i < k; ++i, word >>= 2) rc = (rc << 2) | (3 - (word & 3));
    return rc;
}
