// Which query wins where (--best): the hits of all queries, in the hit file's order, are
// gathered into regions, a region being the union of hits (of any query, either strand) that
// overlap one another on a record. Each region gets one BED line: the query whose best hit
// there has the highest calibrated z (with the best window of that hit), and the runner-up.
// A calibrated z stops at the null's smallest p, so several queries can share it: z (b) then
// decides, then the query's order. Without a null the robust z of the scores decides alone.
#ifndef BESTHITS_H
#define BESTHITS_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/outputfile.h"
#include "output/reportdata.h"

struct BestCandidate {
    size_t query = 0;
    double z = 0, zb = 0;  // calibrated z and z (b); without a null the robust z, and 0
    bool minus = false;
    uint64_t bestStart = 0, bestEnd = 0;  // the hit's best window
};

struct BestRegions {
    OutputFile* out = nullptr;
    const std::vector<std::string>* queries = nullptr;
    bool null = false;  // z (b) exists
    ReportData* report = nullptr;  // also given each region's winner, when not null
    std::string record;
    uint64_t recordIndex = 0;
    uint64_t start = 0, end = 0;
    std::vector<BestCandidate> hits;  // of the open region
};

// The file's head: `run`, the '#' lines of how the hits were made, then the columns.
void WriteBestHead(BestRegions& b, const std::string& run);

// The next hit, in order of record (recordIndex: its place in the target), then start.
void AddBestHit(BestRegions& b, const std::string& record, uint64_t recordIndex, uint64_t start, uint64_t end,
                const BestCandidate& c);

// Writes the open region, if any.
void FlushBestRegion(BestRegions& b);

#endif
