// The zoom levels of a bigWig: summaries of the data over bins of 4^i times a first bin size,
// aligned to multiples of the bin size on each chromosome, for drawing wide views. All levels
// are built in the one pass over the data, each level's bins from the bins of the level below
// (a bin is a whole number of those), so the work is linear in the intervals. Their compressed blocks
// wait in a spool file until the data and its index are written.
#ifndef BIGWIGZOOM_H
#define BIGWIGZOOM_H

#include <cstdint>
#include <string>
#include <vector>

#include "output/bigwigbytes.h"
#include "output/bigwigindex.h"

constexpr int kMaxZoomLevels = 10;

struct ZoomBin {
    uint32_t chrom = 0, start = 0, end = 0;
    uint64_t bases = 0;  // covered by data
    double min = 0, max = 0, sum = 0, sumSquares = 0;
};

struct ZoomLevel {
    uint32_t reduction = 0;
    bool open = false;  // `bin` holds data
    ZoomBin bin;
    uint64_t records = 0;
    std::string items;  // the records of the block being filled
    uint32_t inBlock = 0;
    std::vector<BigWigBlock> blocks;  // offsets in the spool
};

struct ZoomLevels {
    std::vector<ZoomLevel> levels;
    const std::vector<uint32_t>* lengths = nullptr;  // of the chromosomes
    int spool = -1;                                  // file descriptor
    uint64_t spoolAt = 0;
    int error = 0;      // errno of the first failure of the spool
    bool zlibFailed = false;
    uint32_t largestBlock = 0;  // bytes of the largest block before compression
};

// The bin sizes of the levels worth storing for chromosomes of `lengths` that hold about
// `intervals` intervals: of `first` bases, 4 times that, and so on (at most kMaxZoomLevels,
// within 32 bits), a level kept when its bins are at most half as many as the intervals or
// the bins of the last level kept; when none is, the coarsest.
std::vector<uint32_t> ChooseZoomLevels(const std::vector<uint32_t>& lengths, uint64_t intervals, uint32_t first);

// Levels of the bin sizes `reductions`, ascending, each a multiple of the one before.
void StartZoomLevels(ZoomLevels& z, int spool, const std::vector<uint32_t>& reductions,
                     const std::vector<uint32_t>& lengths);

// Data, in file order: `value` on bases [start, end) of chromosome `chrom`.
void AddZoomInterval(ZoomLevels& z, Deflater& d, uint32_t chrom, uint32_t start, uint32_t end, float value);

// Closes every bin and block.
void EndZoomLevels(ZoomLevels& z, Deflater& d);

// Writes level i at s.at: its record count, its blocks copied from the spool, then its index.
// Returns the offset of the index.
uint64_t WriteZoomLevel(FileSink& s, ZoomLevels& z, int i);

#endif
