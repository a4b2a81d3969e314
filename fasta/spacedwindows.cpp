/*
 * Keeps the word counts of a sliding window, with bit sets of the words held at least once or
 * twice. StartSpacedWindows must come first, with trackTwice already set, since it sizes the
 * arrays; MoveSpacedWindow then shifts the counted range of word starts.
 */
#include "fasta/spacedwindows.h"

#include <algorithm>

#include "fasta/kmercount.h"

void StartSpacedWindows(SpacedWindows& sw, const SpacedPattern& p, const uint8_t* codes, uint64_t n) {
    sw.pattern = &p;
    SpacedWordCodes(codes, n, p, sw.words);
    const size_t words = WordCountSize(p.weight);
    sw.counts.assign(words, 0);
    sw.present.assign((words + 63) / 64, 0);
    if (sw.trackTwice) sw.twice.assign((words + 63) / 64, 0);
    sw.from = sw.to = 0;
}

namespace {

// Neither end of the range may move back. From [10, 27) to [15, 32) the words at 10 to 14 leave
// and those at 27 to 31 enter; a range beyond the old one replaces it whole.
template <bool kTwice>
void Shift(SpacedWindows& sw, uint64_t from, uint64_t to) {
    int32_t* counts = sw.counts.data();
    uint64_t* present = sw.present.data();
    uint64_t* twice = sw.twice.data();
    const uint32_t* words = sw.words.data();
    // Without branches on the counts: in a window most words are held once.
    auto leave = [&](uint64_t i) {
        const uint32_t w = words[i];
        if (w == kNoSpacedWord) return;
        const int32_t c = --counts[w];
        present[w >> 6] &= ~(uint64_t(c == 0) << (w & 63));
        if (kTwice) twice[w >> 6] &= ~(uint64_t(c == 1) << (w & 63));
    };
    auto enter = [&](uint64_t i) {
        const uint32_t w = words[i];
        if (w == kNoSpacedWord) return;
        const int32_t c = counts[w]++;
        present[w >> 6] |= uint64_t(c == 0) << (w & 63);
        if (kTwice) twice[w >> 6] |= uint64_t(c == 1) << (w & 63);
    };
    if (from >= sw.to) {
        for (uint64_t i = sw.from; i < sw.to; ++i) leave(i);
        for (uint64_t i = from; i < to; ++i) enter(i);
    } else {
        for (uint64_t i = sw.from; i < from; ++i) leave(i);
        for (uint64_t i = std::max(sw.to, from); i < to; ++i) enter(i);
    }
    sw.from = from;
    sw.to = std::max(from, to);
}

}  // namespace

void MoveSpacedWindow(SpacedWindows& sw, uint64_t start, uint64_t length) {
    const uint64_t L = (uint64_t)sw.pattern->length;
    // With L = 4, 20 bases at 10 give word starts 10 to 26.
    const uint64_t to = length >= L ? start + length - L + 1 : start;
    if (sw.trackTwice)
        Shift<true>(sw, start, to);
    else
        Shift<false>(sw, start, to);
}

uint64_t SpacedLength(uint64_t length, const SpacedPattern& p) {
    // Compared before subtracting, as the unsigned difference would wrap.
    const uint64_t less = (uint64_t)(p.length - p.weight);
    return length > less ? length - less : 0;
}
