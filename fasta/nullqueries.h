// The null of the hits: shuffled queries that are scored beside the real ones, and how many
// a target needs.
#ifndef NULLQUERIES_H
#define NULLQUERIES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fasta/fastaquery.h"

// Appends `shuffles` dinucleotide shuffles of each query (from its kept bases, which are then
// let go) after all of them: shuffle i of query q lands at (queries before) + q N + i. Returns
// per query whether every shuffle is the query itself.
std::vector<bool> AddShuffledQueries(std::vector<std::unique_ptr<FastaQuery>>& queries, uint32_t shuffles,
                                     uint64_t seed, const QuerySettings& s);

// The shuffles that put at least ten pooled null values beyond min z on a target of
// `windows` windows: 10 / P(Z >= min z) / windows, rounded up.
uint64_t ShufflesFor(double minZ, uint64_t windows);

// The windows of the target FASTA, counted without scoring; stops once `enough` are seen.
uint64_t CountTargetWindows(const char* program, const std::string& path, uint64_t W, uint64_t S, bool endWindow,
                            uint64_t enough);

#endif
