/*
 * Counts spaced words over text that arrives in pieces, after StartSpacedTally has set the
 * pattern, which must outlive the tally.
 */
#include "fasta/spacedtally.h"

#include <algorithm>
#include <cstddef>

#include "fasta/kmercount.h"

void StartSpacedTally(SpacedTally& t, const SpacedPattern& p) {
    t.pattern = &p;
    t.length = 0;
    t.counts.assign(WordCountSize(p.weight), 0);
    t.codes.clear();
}

void TallySpacedText(SpacedTally& t, const char* seq, size_t n) {
    const size_t carried = t.codes.size();
    t.codes.resize(carried + n);
    EncodeBases(seq, n, t.codes.data() + carried);
    t.length += n;
    CountSpacedWords(t.codes.data(), t.codes.size(), *t.pattern, t.counts.data());
    // L - 1 bases hold no whole word, so none is counted twice.
    const size_t keep = std::min(t.codes.size(), (size_t)t.pattern->length - 1);
    t.codes.erase(t.codes.begin(), t.codes.end() - (ptrdiff_t)keep);
}
