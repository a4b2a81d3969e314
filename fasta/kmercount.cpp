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

}  // namespace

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
    WordEdge e;
    Sweep(e, codes, n, 0, k, [counts](uint32_t w) { counts[w]++; });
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

uint64_t ReverseComplementWord(uint64_t word, int k) {
    uint64_t rc = 0;
    for (int i = 0; i < k; ++i, word >>= 2) rc = (rc << 2) | (3 - (word & 3));
    return rc;
}
