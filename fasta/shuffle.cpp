#include "fasta/shuffle.h"

#include <vector>

#include "fasta/kmercount.h"

namespace {

constexpr char kLetters[4] = {'A', 'C', 'G', 'T'};

// Shuffles the bases codes[0..n) (all 0..3) in place, keeping their first and last base and
// their dinucleotide counts: the last exit of every base other than the last one is drawn
// among its edges so that they form a tree towards the last base (drawn again until they
// do), the other exits are put in random order, and the walk from the first base follows them.
void ShuffleStretch(std::vector<int>& codes, ShuffleRandom& r) {
    const size_t n = codes.size();
    if (n < 3) return;
    std::vector<int> exits[4];
    for (size_t i = 0; i + 1 < n; ++i) exits[codes[i]].push_back(codes[i + 1]);
    const int last = codes[n - 1];
    int lastExit[4] = {-1, -1, -1, -1};
    for (;;) {
        for (int v = 0; v < 4; ++v)
            if (v != last && !exits[v].empty()) {
                const size_t pick = (size_t)RandomBelow(r, exits[v].size());
                std::swap(exits[v][pick], exits[v].back());
                lastExit[v] = exits[v].back();
            }
        // A tree: from every base with exits the last exits lead to `last` within four steps.
        bool tree = true;
        for (int v = 0; v < 4 && tree; ++v) {
            if (v == last || exits[v].empty()) continue;
            int at = v, steps = 0;
            while (at != last && steps++ < 4) at = lastExit[at];
            tree = at == last;
        }
        if (tree) break;
    }
    for (int v = 0; v < 4; ++v) {
        std::vector<int>& e = exits[v];
        const size_t keep = v == last ? e.size() : e.size() - (e.empty() ? 0 : 1);
        for (size_t i = keep; i > 1; --i) std::swap(e[i - 1], e[(size_t)RandomBelow(r, i)]);
    }
    size_t used[4] = {0, 0, 0, 0};
    int at = codes[0];
    for (size_t i = 1; i < n; ++i) {
        at = exits[at][used[at]++];
        codes[i] = at;
    }
}

}  // namespace

uint64_t NextRandom(ShuffleRandom& r) {
    uint64_t z = (r.state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

uint64_t RandomBelow(ShuffleRandom& r, uint64_t n) {
    // Rejection keeps every value equally likely.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    uint64_t x;
    do x = NextRandom(r);
    while (x >= limit);
    return x % n;
}

ShuffleRandom ShuffleStream(uint64_t seed, const std::string& seq, uint64_t i) {
    // FNV-1a of the bases (case folded), mixed with the seed and the shuffle's number.
    std::vector<uint8_t> codes(seq.size());
    EncodeBases(seq.data(), seq.size(), codes.data());
    uint64_t h = 0xcbf29ce484222325ULL;
    for (size_t j = 0; j < seq.size(); ++j)
        h = (h ^ (uint8_t)(codes[j] != kNotBase ? kLetters[codes[j]] : seq[j])) * 0x100000001b3ULL;
    ShuffleRandom r;
    r.state = seed;
    r.state = NextRandom(r) ^ h;
    r.state = NextRandom(r) ^ i;
    NextRandom(r);
    return r;
}

std::string DinucleotideShuffle(const std::string& seq, uint64_t seed, uint64_t i) {
    ShuffleRandom r = ShuffleStream(seed, seq, i);
    std::string out(seq);
    std::vector<uint8_t> all(seq.size());
    EncodeBases(seq.data(), seq.size(), all.data());
    std::vector<int> codes;
    size_t at = 0;
    while (at < seq.size()) {
        if (all[at] == kNotBase) {
            ++at;
            continue;
        }
        size_t end = at;
        codes.clear();
        while (end < seq.size() && all[end] != kNotBase) codes.push_back(all[end++]);
        ShuffleStretch(codes, r);
        for (size_t j = 0; j < codes.size(); ++j) out[at + j] = kLetters[codes[j]];
        at = end;
    }
    return out;
}
