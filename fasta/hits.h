// Hits of the FASTA form: where a query stands out in the target. Every window's score is
// spooled per query (9 bytes a window: the score and whether it was scored and on which
// strand) with the target's records (name and length) beside them; at the end each query's
// exact median and median absolute deviation (MAD) are found in passes over its spool, and
// runs of overlapping or touching windows whose robust z-score, (score - median) /
// (1.4826 MAD), is at least the threshold become one BED6+2 line each.
#ifndef HITS_H
#define HITS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/outputfile.h"

struct HitSettings {
    uint64_t window = 500, shift = 500;  // the scan's windows
    double minZ = 4;
    std::vector<std::string> queries;    // names, in track order
};

struct HitCollector {
    const char* program = "";
    bool on = false;                     // hits are wanted
    OutputFile out;
    std::FILE* records = nullptr;        // per record with windows: its length and name
    std::vector<std::FILE*> spools;      // per query: 9 bytes a window
    std::vector<std::string> pending;    // per query: bytes not yet in its spool
    std::vector<uint64_t> usable;        // per query: windows scored to a number
    std::string recordText;
};

// Creates the hit file (written whole at CommitHits) and the spools.
void OpenHits(HitCollector& h, const char* program, const std::string& path, size_t queries);

// The next window of query q's track: `usable` when it was scored to a number (not NaN);
// `minus` when the reverse complemented query gave its score.
void AddHitWindow(HitCollector& h, size_t q, bool usable, bool minus, double score);

// A target record ended; its windows (WindowCount of its length) were added before.
void AddHitRecord(HitCollector& h, const std::string& name, uint64_t length);

// Finds the hits, writes them (sorted by record in target order, then start, then query) and
// one summary line per query on standard error. The file keeps its temporary name until
// CommitHits.
void FinishHits(HitCollector& h, const HitSettings& s);
void CommitHits(HitCollector& h);

// The BED score of a hit whose best window has robust z-score z: 100 z rounded, within 0 to 1000.
int HitBedScore(double z);

#endif
