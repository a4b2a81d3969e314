// bigWig tracks of the FASTA form: one file per query, PREFIX.<query>.bw (the name made safe by
// queryfilenames; another suffix makes a further set of tracks, such as PREFIX.<query>.z.bw).
// A bigWig holds intervals that do not overlap, so each window stands for the bases given by
// TrackSpan: with a shift S below the window length W its central S bases, the first and
// last window of a record reaching out to the record's ends; with S >= W the window itself. Every base is then covered once (S < W) or by at most
// one window (S >= W, gaps between windows). The values are the scores as the bedGraph prints
// them, read back from its lines, so the two agree exactly; windows whose score is NaN or
// infinite are left out. The chromosome list is known only once the target has been read, so
// the values wait in spool files (4 bytes per window and query) and the files are written at
// the end (output/bigwigfile, in time linear in windows and records), all before any takes
// its name; a fault of any (a full disk) fails the run with no file renamed.
#ifndef BIGWIGOUTPUT_H
#define BIGWIGOUTPUT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/outputfile.h"
#include "fasta/targetsizes.h"

struct BigWigOutput {
    bool on = false;
    const char* program = "";
    uint64_t window = 0, shift = 0;
    bool endWindow = false;          // records end with a window ending at their end (HasEndWindow)
    int threads = 1;                 // files written side by side at the end
    std::vector<OutputFile> files;   // one per query
    std::vector<std::FILE*> values;  // per query: its windows' values (float), in target order
    std::vector<uint64_t> counts;    // values per query
    uint64_t leftOut = 0;            // windows not written, all queries together
};

struct TrackSpanBases {
    uint64_t start = 0, end = 0;
};

// The bases window i of the n windows of a record of `length` bases stands for. With an end
// window (the last, ending at the record's end off the grid of S) it stands for the bases
// after the span of the window before it.
TrackSpanBases TrackSpan(uint64_t i, uint64_t n, uint64_t length, uint64_t W, uint64_t S, bool endWindow = false);

// Creates every query's file, prefix + "." + <query> + suffix (under a temporary name), and its
// value spool. Fatal when two queries would share a file or a file cannot be made.
void OpenBigWigs(BigWigOutput& b, const char* program, const std::string& prefix,
                 const std::vector<std::string>& names, uint64_t W, uint64_t S, int threads = 1,
                 const std::string& suffix = ".bw");

// The bedGraph lines of query q's next windows: the value of each is its last field.
void AddBigWigLines(BigWigOutput& b, size_t q, const std::string& lines);

// The values of query q's next n windows, in target order.
void AddBigWigValues(BigWigOutput& b, size_t q, const float* values, size_t n);

// Writes every file from the target's records (names must differ, lengths fit 32 bits) and
// reports the windows left out on standard error. Fatal on any fault (naming `target` for a
// fault of its records); nothing is renamed yet.
void FinishBigWigs(BigWigOutput& b, const TargetSizes& sizes, const std::string& target);
void CommitBigWigs(BigWigOutput& b);

#endif
