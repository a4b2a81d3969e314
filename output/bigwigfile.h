// A bigWig file written in one pass: the header, the chromosome tree, the data in blocks of up
// to 1,024 intervals (bedGraph items, zlib-compressed, one chromosome per block) with their
// R-tree, then the zoom levels; the header, the zoom headers and the summary of all the data
// are filled in at the end. Time and memory are linear in the intervals and chromosomes (the
// index holds 32 bytes per block); the zoom levels' blocks wait in a spool file given by the
// caller, which may reuse it for the next file.
#ifndef BIGWIGFILE_H
#define BIGWIGFILE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "output/bigwigbytes.h"
#include "output/bigwigindex.h"
#include "output/bigwigzoom.h"

struct BigWigSummary {
    uint64_t bases = 0;
    double min = 0, max = 0, sum = 0, sumSquares = 0;
};

struct BigWigFile {
    FileSink sink;
    Deflater deflater;
    ZoomLevels zoom;
    const std::vector<uint32_t>* lengths = nullptr;
    uint64_t dataOffset = 0, treeOffset = 0;
    std::vector<BigWigBlock> blocks;
    std::string items;  // the block being filled
    uint32_t inBlock = 0;
    uint32_t lastChrom = 0, lastEnd = 0;  // of the last interval, to keep the order
    bool any = false;
    bool outOfOrder = false;
    BigWigSummary summary;
    uint32_t largestBlock = 0;
};

// Starts the file `out` (a regular file, empty, open for writing) for the chromosomes `names`
// in ascending byte order with their `lengths` (both must outlive the file), zoom levels of
// the bin sizes `reductions` (ChooseZoomLevels), and the spool file descriptor `zoomSpool`.
void StartBigWigFile(BigWigFile& w, std::FILE* out, int zoomSpool, const std::vector<const char*>& names,
                     const std::vector<uint32_t>& lengths, const std::vector<uint32_t>& reductions);

// `value` on bases [start, end) of chromosome `chrom`; intervals come in chromosome order and
// in order of their bases within one, without overlaps, each within its chromosome.
void AddBigWigInterval(BigWigFile& w, uint32_t chrom, uint32_t start, uint32_t end, float value);

// Writes the rest and flushes the file, which stays open. Returns what went wrong ("" when
// nothing did): a write of the file or the spool, or an interval out of order.
std::string EndBigWigFile(BigWigFile& w);

#endif
