#include "fasta/kmercount.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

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
        const uint32_t c = code(p[i]);
        w = ((w << 2) | (c & 3u)) & mask;
        r = c < 4 ? r + (r < need) : 0;
        counts[r >= need ? w : spare]++;
    }
    word = w;
    run = r;
}

// Up to this word length a second pass runs through the second half of each piece with its
// own table (4^k + 1 counters), so that two independent chains of work interleave.
constexpr int kTwoPassMaxK = 8;
constexpr size_t kTwoPassMinPiece = 256;

template <class Code>
void TallyPiece(WordTally& t, const uint8_t* p, size_t n, Code code) {
    const uint32_t mask = WordMask(t.k), need = static_cast<uint32_t>(t.k);
    t.length += n;
    if (t.k > kTwoPassMaxK || n < kTwoPassMinPiece) {
        TallyRange(p, n, mask, need, t.word, t.run, t.counts.data(), code);
        return;
    }
    // The first pass takes the words ending in [0, h) on from the carried word; the second
    // builds its word afresh over the k - 1 bytes before h (too short a run to count) and
    // takes the words ending in [h, n), leaving the word and run to carry on.
    const size_t h = (n + need - 1) / 2;
    const uint8_t* q = p + (h - (need - 1));
    const size_t nq = n - static_cast<size_t>(q - p);
    uint32_t w1 = t.word, r1 = t.run, w2 = 0, r2 = 0;
    uint64_t* c1 = t.counts.data();
    uint64_t* c2 = t.second.data();
    const uint32_t spare = mask + 1;
    const size_t both = std::min(h, nq);
    for (size_t i = 0; i < both; i++) {
        const uint32_t a = code(p[i]), b = code(q[i]);
        w1 = ((w1 << 2) | (a & 3u)) & mask;
        w2 = ((w2 << 2) | (b & 3u)) & mask;
        r1 = a < 4 ? r1 + (r1 < need) : 0;
        r2 = b < 4 ? r2 + (r2 < need) : 0;
        c1[r1 >= need ? w1 : spare]++;
        c2[r2 >= need ? w2 : spare]++;
    }
    TallyRange(p + both, h - both, mask, need, w1, r1, c1, code);
    TallyRange(q + both, nq - both, mask, need, w2, r2, c2, code);
    t.word = w2;
    t.run = r2;
}

struct TextCode {
    uint8_t operator()(uint8_t byte) const { return kCodes.code[byte]; }
};
struct SameCode {
    uint8_t operator()(uint8_t c) const { return c; }
};

}  // namespace

void StartTally(WordTally& t, int k) {
    assert(k >= 0 && k <= kMaxWordLength);
    t.k = k;
    t.length = 0;
    t.word = t.run = 0;
    t.counts.assign(WordCountSize(k) + 1, 0);
    if (k >= 1 && k <= kTwoPassMaxK)
        t.second.assign(WordCountSize(k) + 1, 0);
    else
        t.second.clear();
}

void TallyText(WordTally& t, const char* seq, size_t n) {
    if (t.k == 0) {
        t.length += n;
        return;
    }
    TallyPiece(t, reinterpret_cast<const uint8_t*>(seq), n, TextCode());
}

void FinishTally(WordTally& t) {
    const size_t words = WordCountSize(t.k);
    if (t.k == 0) t.counts[0] = t.length + 1;
    for (size_t i = 0; i < t.second.size() && i < words; i++) t.counts[i] += t.second[i];
    t.counts.resize(words);
    t.second.clear();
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

void StartWindows(WindowCounter& wc, const uint8_t* codes, uint64_t n, int k, uint64_t W,
                  uint64_t S, uint64_t first) {
    assert(k >= 0 && k <= kMaxWordLength);
    assert(W >= 1 && W < INT32_MAX && S >= 1);
    wc.codes = codes;
    wc.n = n;
    wc.k = k;
    wc.W = W;
    wc.S = S;
    wc.next = first;
    wc.total = WindowCount(n, W, S);
    wc.have = false;
    wc.start = wc.length = 0;
    wc.counts.assign(WordCountSize(k), 0);
    if (wc.trackPresent) wc.present.assign((WordCountSize(k) + 63) / 64, 0);
    wc.enter = WordEdge{};
    wc.leave = WordEdge{};
}

bool NextWindow(WindowCounter& wc) {
    if (wc.next >= wc.total) return false;
    const uint64_t s = wc.next * wc.S;
    const uint64_t len = std::min(wc.n, wc.W);
    int32_t* counts = wc.counts.data();
    if (wc.k == 0) {
        counts[0] = static_cast<int32_t>(len + 1);
        if (wc.trackPresent) wc.present[0] = 1;
    } else if (wc.trackPresent) {
        uint64_t* present = wc.present.data();
        Slide(wc, s, len, [counts, present](uint32_t w) {
            if (--counts[w] == 0) present[w >> 6] &= ~(uint64_t(1) << (w & 63));
        }, [counts, present](uint32_t w) {
            if (counts[w]++ == 0) present[w >> 6] |= uint64_t(1) << (w & 63);
        });
    } else {
        Slide(wc, s, len, [counts](uint32_t w) { counts[w]--; }, [counts](uint32_t w) { counts[w]++; });
    }
    wc.start = s;
    wc.length = len;
    wc.next++;
    wc.have = true;
    return true;
}
