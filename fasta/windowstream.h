// The windows of a FASTA file as a stream of runs: consecutive windows of one record, over
// the bases they span. A record is read in bounded pieces and its bases are dropped once no
// window to come needs them, so memory does not grow with the length of a record or of its
// lines: it holds at most about the bases of a run and one piece.
#ifndef WINDOWSTREAM_H
#define WINDOWSTREAM_H

#include <cstdint>
#include <string>

#include "fasta/fasta.h"
#include "fasta/targetsizes.h"

// Windows of a record of n bases: from 0 every S bases while they fit (one of n bases when n <
// W) and, with endWindow, one more ending at the record's end where those leave its last bases
// out (it starts at n - W, off the grid of S).
bool HasEndWindow(uint64_t n, uint64_t W, uint64_t S);
uint64_t RecordWindows(uint64_t n, uint64_t W, uint64_t S, bool endWindow);

// The bases of a record of n bases that lie in none of its windows.
uint64_t UncoveredBases(uint64_t n, uint64_t W, uint64_t S, bool endWindow);

struct WindowStream {
    FastaReader in;
    FastaRecord rec;          // the record being read; rec.seq holds base codes from `offset` on
    uint64_t W = 0, S = 0;    // window length and shift
    bool emptyRecordRun = false;  // a record without bases has one window (else none)
    bool endWindow = false;   // a last window ends at each record's end (HasEndWindow)
    bool open = false;        // a record is being read
    bool ended = false;       // all of its bases are in
    uint64_t offset = 0;
    uint64_t next = 0;        // its next window
    uint64_t records = 0;     // records started
    uint64_t basesRead = 0;
    uint64_t uncovered = 0;   // bases of the records read to their end that lie in no window
    TargetSizes* sizes = nullptr;  // when set, every record read to its end is added here
};

// A run of windows: `count` windows of record `record` (1-based), the first starting at
// `start`; codes[0..n) are the base codes from `start` through the end of the last window.
struct WindowRun {
    const std::string* name = nullptr;
    uint64_t record = 0;
    uint64_t start = 0;
    uint64_t count = 0;
    const uint8_t* codes = nullptr;  // valid until the next NextWindowRun
    uint64_t n = 0;
    bool last = false;        // holds the record's last window
    uint64_t length = 0;      // the record's length, when `last`
};

// Opens the FASTA (as OpenFasta) for windows of length W and shift S and reads the first
// header: false when the input holds no record.
bool OpenWindowStream(WindowStream& ws, const char* program, const std::string& path, uint64_t W,
                      uint64_t S, bool emptyRecordRun, bool endWindow = false);

// The next run, of at most maxWindows windows spanning at most maxBases bases (always at least
// one window); false after the last.
bool NextWindowRun(WindowStream& ws, uint64_t maxWindows, uint64_t maxBases, WindowRun& run);

#endif
