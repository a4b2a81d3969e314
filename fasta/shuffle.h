// Dinucleotide-preserving shuffles of a query: a random Euler path through the graph whose
// edges are the query's dinucleotides, so that each shuffle keeps the query's letter and
// dinucleotide counts, its first and its last base. Every stretch of A, C, G, T between other
// bytes is shuffled on its own and the other bytes stay in place, so the words and the
// background counts (of one or two bases) the scan takes from the shuffle are those of the
// query. Shuffle i depends only on the seed, the query's bases and i.
#ifndef SHUFFLE_H
#define SHUFFLE_H

#include <cstdint>
#include <string>

// A small, fast generator (splitmix64) that is the same on every machine.
struct ShuffleRandom {
    uint64_t state = 0;
};

uint64_t NextRandom(ShuffleRandom& r);

// A number from 0 to n - 1 (n >= 1).
uint64_t RandomBelow(ShuffleRandom& r, uint64_t n);

// The generator of shuffle i of `seq` under `seed`.
ShuffleRandom ShuffleStream(uint64_t seed, const std::string& seq, uint64_t i);

// Shuffle i of `seq` (bases in either case; the shuffle holds them in upper case).
std::string DinucleotideShuffle(const std::string& seq, uint64_t seed, uint64_t i);

#endif
