// The FASTA form's scan with spaced words: every pattern has its own counts of the query and
// of the window, and a window's score against a query is the sum of its per-pattern scores,
// scored when every pattern's is. Each pattern keeps its own scoring scratch, so that what a
// scratch carries from window to window stays that of one pattern's counts.
#ifndef SPACEDSCAN_H
#define SPACEDSCAN_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fasta/fastaquery.h"
#include "fasta/spacedwindows.h"
#include "src/spacedprob.h"
#include "src/windowjudge.h"

// What the workers share: the patterns and, for many queries with the geometric combiner,
// which queries hold each word, per pattern.
struct SpacedScan {
    const std::vector<SpacedPattern>* patterns = nullptr;
    std::vector<QueryWordSets> querySets;  // per pattern; empty: none
};

// Fills the shared sets when the scan takes them (many queries, geometric, letters).
void PrepareSpacedScan(SpacedScan& scan, const std::vector<SpacedPattern>& patterns,
                       const std::vector<std::unique_ptr<FastaQuery>>& queries, int markovlen);

struct SpacedWorker {
    bool prepared = false;
    std::vector<SpacedWindows> windows;               // per pattern
    std::vector<WindowScratch> scratch;               // per pattern
    std::vector<SpacedRunTables> runTables;           // per pattern: of its window model
    bool geometric = false;                           // the tables take their logarithms
    std::vector<std::vector<QueryToScore>> toScore;   // per pattern: query, then its other strand
    std::vector<WindowVerdict> verdicts;              // of one pattern
};

// Sets the worker up for the queries (each with both strands when bothStrands).
void PrepareSpacedWorker(SpacedWorker& w, const SpacedScan& scan, const ScanSetup& judge,
                         const std::vector<std::unique_ptr<FastaQuery>>& queries, bool bothStrands);

// Starts a run of windows over codes[0..n).
void StartSpacedRun(SpacedWorker& w, const SpacedScan& scan, const uint8_t* codes, uint64_t n);

// Scores the window of `length` bases at `start` of the run against every query (and strand),
// from its background counts: verdicts[i] in the order of PrepareSpacedWorker's queries.
void ScoreSpacedWindow(SpacedWorker& w, const SpacedScan& scan, const ScanSetup& judge, uint64_t start,
                       uint64_t length, const int* bkgcounts, std::string& err, WindowVerdict* verdicts);

#endif
