// Hits of the FASTA form: where a query stands out in the target. Every window of every query
// goes to one spool file (fasta/hitspool) as the scan goes; at the end the statistics are
// found in passes over it and runs of overlapping or touching windows that reach --min-z
// become one line each, sorted by record in target order, then start, then query.
//
// Without a null (N = 0) a window's z is the robust z of its score, (score - median) /
// (1.4826 MAD) over the query's scored windows, and the lines are BED6+2. With a null of N
// shuffled queries scored on the same windows:
//  (b) each window's residual r = score - mean of the N shuffles' scores there, and its
//      composition-corrected z, the robust z of r over the query's windows;
//  (c) the same statistic for each shuffle (its score minus the mean of the other N - 1, the
//      robust z of that over the windows by its own median and MAD), pooled over shuffles and
//      windows as the null: a window's calibrated p is (1 + pooled values >= its z (b)) /
//      (1 + pooled values), its calibrated z the normal z of that p.
// Hits are windows of calibrated z >= --min-z; the lines are BED6+6 (z (c), p, z (b), the best
// window's start and end; BED6+4 without a null).
#ifndef HITS_H
#define HITS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/outputfile.h"
#include "fasta/hitspool.h"
#include "output/reportdata.h"

// A window's score flags, as the scan hands them over.
constexpr uint8_t kHitScored = 1, kHitMinus = 2;

struct HitSettings {
    std::string settings;                // what changes the scores, for the hit file's head
    uint64_t window = 500, shift = 500;  // the scan's windows
    double minZ = 4;
    int digits = 4;                      // decimals of the best window's score
    std::vector<std::string> queries;    // names, in track order
    uint32_t shuffles = 0;               // N
    uint64_t seed = 0;
    std::vector<bool> selfShuffles;      // per query: every shuffle is the query itself
    int threads = 1;                     // for the medians of a query's value streams
    // Receives query q's z (b) as bedGraph lines of all its windows ("nan" where it has none),
    // query by query, in target order; may be empty.
    std::function<void(size_t, const std::string&)> zLines;
    // Gathers what the report page shows (the hits are called for it); may be null.
    ReportData* report = nullptr;
};

struct HitCollector {
    const char* program = "";
    bool on = false;
    bool writeHits = false, writeZ = false, writeSpool = false, writeBest = false;
    OutputFile out, zOut, spoolOut, bestOut;
    HitSpoolWriter spool;
};

// Creates the hit file (hitsPath; empty: none), the z track (zPath; empty: none), the spool
// as a file of its own (spoolPath; empty: none) and the best query of each region (bestPath;
// empty: none), written whole at CommitHits. The spool is held in memory within its share, or
// in a temporary file from the start when the target's size says it would not fit.
void OpenHits(HitCollector& h, const char* program, const std::string& hitsPath, const std::string& zPath,
              const std::string& spoolPath, const HitSpoolLayout& layout, const std::string& bestPath = "",
              const std::string& target = "");

// The bytes a spool of `layout` takes over the FASTA file `target`, from its size (a window every
// shift bases, a gzip's bases about four times its bytes); 0 where the size is not known
// (standard input, a pipe).
uint64_t ExpectedSpoolBytes(const std::string& target, const HitSpoolLayout& layout);

// The next window: scores[q] and flags[q] (kHitScored, kHitMinus) of query q, then at
// queries + q N + i those of shuffle i of query q.
void AddHitWindow(HitCollector& h, const double* scores, const uint8_t* flags);

// The entries of `windows` windows whose scores and flags lie `stride` apart (each as
// AddHitWindow takes them), query by query (query q's of window i at (q * windows + i) * entry
// bytes), made apart from the spool so that scanning threads can make them.
void MakeHitEntries(const HitSpoolLayout& layout, const double* scores, const uint8_t* flags, size_t stride,
                    uint64_t windows, std::vector<char>& entries);

// Windows [from, from + count) of such entries, in order.
void AddHitEntries(HitCollector& h, const char* entries, uint64_t windows, uint64_t from, uint64_t count);

// A target record begins (before its first window) or ends (after its last).
void AddHitRecordStart(HitCollector& h, const std::string& name);
void AddHitRecordEnd(HitCollector& h, uint64_t length);

// Calls the hits from the spool (when hits, a z track or zLines are wanted), writes them and
// the z track, one summary line per query on standard error, and the spool's own file. The
// files keep their temporary names until CommitHits.
void FinishHits(HitCollector& h, const HitSettings& s);
void CommitHits(HitCollector& h);

// The same from the spools of consecutive parts of one target, in target order (each part
// scanned with --hit-spool under the same options and queries).
void CallHits(const char* program, const std::vector<HitSpoolReader>& spools, const HitSettings& s,
              OutputFile* hits, OutputFile* zTrack, OutputFile* best = nullptr);

// Fatal, naming the spool and both settings, unless every spool comes from one scan's
// settings and queries.
void CheckSpoolsAgree(const char* program, const std::vector<HitSpoolReader>& spools);

// The settings of the hits that a spool records (all but the threshold).
HitSettings SettingsOfSpool(const HitSpoolLayout& layout, double minZ);

// The BED score of a hit whose best window has z: 100 z rounded, within 0 to 1000.
int HitBedScore(double z);

// The entry of one window of a query from its score and its shuffles' (N of them).
void MakeHitEntry(double score, uint8_t flags, const double* shuffleScores, const uint8_t* shuffleFlags,
                  uint32_t shuffles, char* entry);

#endif
