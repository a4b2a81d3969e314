// The FASTA form's scan: every window of every target record is counted once, incrementally,
// and scored against every query in the same pass; one bedGraph line per window and query.
// Nothing about the target ends the run: a window whose background cannot score, including
// one where the table form would stop, prints 0.0000 and the scan goes on.
#ifndef FASTASCAN_H
#define FASTASCAN_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fasta/fastaquery.h"
#include "output/reportdata.h"
#include "src/windowjudge.h"

struct FastaScanSetup {
    const char* program = "";
    ScanSetup judge;                 // background rules and threads; judge.score is not used
    int k = 6;
    uint64_t window = 500, shift = 500;
    const std::vector<std::unique_ptr<FastaQuery>>* queries = nullptr;
    std::string target;              // FASTA; "-" is standard input
    std::string output = "-";        // bedGraph
    std::string svg;                 // picture; empty: none
    std::string bigwig;              // prefix of the bigWig files; empty: none
    std::string sizes;               // file of the target's record sizes; empty: none
    std::string splitTracks;         // directory of one bedGraph per query; empty: none
    uint64_t svgRecords = 0;         // the most records the picture draws; 0: all
    bool svgSharedScale = false;     // one score axis for all of the picture's panels
    std::string description;         // the run, for track lines and the picture
    bool bothStrands = false;        // score each query's reverse complement too; keep the larger
    int digits = 4;                  // decimals of the scores
    std::string hits;                // BED file of the hits; empty: none
    std::string best;                // BED of the best query of each region of hits; empty: none
    bool endWindow = false;          // one last window ending at a record's end where bases are left out
    double minZ = 4;
    // The null of the hits: queries[tracks + q N + i] is shuffle i of query q (tracks: the
    // queries that are printed; 0: all of them).
    size_t tracks = 0;
    uint32_t shuffles = 0;
    uint64_t seed = 0;
    std::vector<bool> selfShuffles;  // per printed query: every shuffle is the query itself
    std::string zTrack;              // bedGraph of the composition-corrected z; empty: none
    std::string spoolSettings;       // the settings the hits' spool records
    std::string hitSpool;            // the hits' spool as a file of its own; empty: none
    std::string report;              // the report page; empty: none
    ReportData reportData;           // its settings
    // Geometric combiner: the weight row, and how many of its words weigh above 0. A window
    // that scores 1 while its background gives one of them probability 0 is counted for the
    // warning at the end.
    WeightRow weights;
    size_t positiveWords = 0;
    // Spaced words: the patterns, whose scores are summed (each query then holds its counts
    // by every pattern); null: contiguous words of k.
    const std::vector<SpacedPattern>* spaced = nullptr;
};

// Scans the target and returns the exit status.
int RunFastaScan(const FastaScanSetup& s);

// A bedGraph line (record, start, end, score with `digits` decimals, 0 when not scored) in two
// halves, so that the queries of a window share the first: "record TAB start TAB end TAB" into
// `prefix` (replacing what it held), then a line of that prefix and the score.
void BedGraphPrefix(std::string& prefix, const std::string& record, uint64_t start, uint64_t end);
void AppendBedGraphScore(std::string& out, const std::string& prefix, bool scored, double score, int digits);

#endif
