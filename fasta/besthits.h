// Which query wins where (--best): the hits of all queries, in the hit file's order, are
// gathered into regions, a region being the union of hits (of any query, either strand) that
// overlap one another on a record. Each region gets one BED line: the query whose best hit
// there has the highest calibrated z, and the runner-up. A calibrated z stops at the null's
// smallest p, so several queries can share it: z (b) then decides, then the query's order.
// Without a null the robust z of the scores decides alone.
#ifndef BESTHITS_H
#define BESTHITS_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/outputfile.h"

struct BestCandidate {
    size_t query = 0;
    double z = 0, zb = 0;  // calibrated z and z (b); without a null the robust z, and 0
    bool minus = false;
};

struct BestRegions {
    OutputFile* out = nullptr;
    const std::vector<std::string>* queries = nullptr;
    bool null = false;  // z (b) exists
    std::string record;
    uint64_t start = 0, end = 0;
    std::vector<BestCandidate> hits;  // of the open region
};

// The next hit, in order of record, then start.
void AddBestHit(BestRegions& b, const std::string& record, uint64_t start, uint64_t end, const BestCandidate& c);

// Writes the open region, if any.
void FlushBestRegion(BestRegions& b);

#endif
