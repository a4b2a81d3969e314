/*
 * Sums intervals into bins of several widths and keeps each level's compressed records in the
 * spool until the main file is ready for them. AddZoomInterval feeds only the first level; a bin
 * that closes passes its sums to the next one, so AddToLevel and CloseBin call each other up the
 * levels. EndZoomLevels must run before WriteZoomLevel, since it closes the open bins and spools
 * the part-filled blocks. Errors are kept in z while the calls go on.
 */
#include "output/bigwigzoom.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr uint32_t kRecordsPerBlock = 1024;
constexpr uint64_t kLevelFactor = 4;

void FlushBlock(ZoomLevels& z, Deflater& d, ZoomLevel& l) {
    if (l.inBlock == 0) return;
    z.largestBlock = std::max<uint32_t>(z.largestBlock, (uint32_t)l.items.size());
    if (!DeflateBlock(d, l.items)) z.zlibFailed = true;
    BigWigBlock& b = l.blocks.back();
    // The levels share one spool, so their blocks can lie interleaved and each is found again by
    // its own offset.
    b.offset = z.spoolAt;
    b.size = d.out.size();
    if (z.error == 0 && !z.zlibFailed) {
        const ssize_t n = pwrite(z.spool, d.out.data(), d.out.size(), (off_t)z.spoolAt);
        if (n != (ssize_t)d.out.size()) z.error = n < 0 ? errno : ENOSPC;
    }
    z.spoolAt += d.out.size();
    l.items.clear();
    l.inBlock = 0;
}

void AddToLevel(ZoomLevels& z, Deflater& d, size_t i, const ZoomBin& part);

// The bin of level i is complete: its record goes into the level's block, its sums into the
// bin of the level above that holds it.
void CloseBin(ZoomLevels& z, Deflater& d, size_t i) {
    ZoomLevel& l = z.levels[i];
    const ZoomBin& b = l.bin;
    l.open = false;
    if (l.inBlock == 0) {
        l.blocks.emplace_back();
        l.blocks.back().startChrom = b.chrom;
        l.blocks.back().startBase = b.start;
    }
    l.blocks.back().endChrom = b.chrom;
    l.blocks.back().endBase = b.end;
    PutU32(l.items, b.chrom);
    PutU32(l.items, b.start);
    PutU32(l.items, b.end);
    PutU32(l.items, (uint32_t)b.bases);
    PutF32(l.items, (float)b.min);
    PutF32(l.items, (float)b.max);
    PutF32(l.items, (float)b.sum);
    PutF32(l.items, (float)b.sumSquares);
    ++l.records;
    if (++l.inBlock == kRecordsPerBlock) FlushBlock(z, d, l);
    if (i + 1 < z.levels.size()) AddToLevel(z, d, i + 1, b);
}

// Adds `part`, which lies within one bin of level i, to that bin.
void AddToLevel(ZoomLevels& z, Deflater& d, size_t i, const ZoomBin& part) {
    ZoomLevel& l = z.levels[i];
    // With a reduction of 40, a part starting at 130 belongs to the bin at 120. Only part.start is
    // looked at, so each reduction must be a multiple of the one before for a whole bin to fit.
    const uint32_t start = part.start - part.start % l.reduction;
    if (l.open && (l.bin.chrom != part.chrom || l.bin.start != start)) CloseBin(z, d, i);
    ZoomBin& b = l.bin;
    if (!l.open) {
        b = part;
        b.start = start;
        b.end = (uint32_t)std::min<uint64_t>(uint64_t(start) + l.reduction, (*z.lengths)[part.chrom]);
        l.open = true;
        return;
    }
    b.bases += part.bases;
    b.min = std::min(b.min, part.min);
    b.max = std::max(b.max, part.max);
    b.sum += part.sum;
    b.sumSquares += part.sumSquares;
}

}  // namespace

std::vector<uint32_t> ChooseZoomLevels(const std::vector<uint32_t>& lengths, uint64_t intervals, uint32_t first) {
    std::vector<uint32_t> kept;
    uint64_t last = intervals, coarsest = 0;
    // r is 64-bit so that multiplying by 4 can pass UINT32_MAX and end the loop instead of
    // wrapping.
    for (uint64_t r = std::max<uint32_t>(1, first), n = 0; r <= UINT32_MAX && n < kMaxZoomLevels; r *= kLevelFactor, ++n) {
        uint64_t bins = 0;
        for (uint32_t length : lengths) bins += (length + r - 1) / r;
        // A level is kept if it at least halves the last count kept: for one chromosome of 1000
        // bases and 60 intervals, a width of 40 gives 25 bins and is kept, while 10 gives 100 and
        // is not.
        if (bins * 2 <= last) {
            kept.push_back((uint32_t)r);
            last = bins;
        }
        coarsest = r;
    }
    // AddZoomInterval reads levels[0], so the list must not be empty.
    if (kept.empty()) kept.push_back((uint32_t)coarsest);
    return kept;
}

void StartZoomLevels(ZoomLevels& z, int spool, const std::vector<uint32_t>& reductions,
                     const std::vector<uint32_t>& lengths) {
    z = ZoomLevels();
    z.lengths = &lengths;
    z.spool = spool;
    for (uint32_t r : reductions) {
        z.levels.emplace_back();
        z.levels.back().reduction = r;
    }
}

void AddZoomInterval(ZoomLevels& z, Deflater& d, uint32_t chrom, uint32_t start, uint32_t end, float value) {
    const uint32_t r = z.levels[0].reduction;
    ZoomBin part;
    part.chrom = chrom;
    part.min = part.max = value;
    // The interval split at the first level's bin edges.
    for (uint32_t at = start; at < end;) {
        // With r = 10, [7, 25) becomes [7, 10), [10, 20) and [20, 25).
        const uint32_t to = (uint32_t)std::min<uint64_t>(end, uint64_t(at - at % r) + r);
        part.start = at;
        part.bases = to - at;
        part.sum = double(value) * part.bases;
        part.sumSquares = double(value) * value * part.bases;
        AddToLevel(z, d, 0, part);
        at = to;
    }
}

void EndZoomLevels(ZoomLevels& z, Deflater& d) {
    // Finest level first: closing its bin can still add to the next level, which is closed in the
    // next turn.
    for (size_t i = 0; i < z.levels.size(); ++i) {
        if (z.levels[i].open) CloseBin(z, d, i);
        FlushBlock(z, d, z.levels[i]);
    }
}

uint64_t WriteZoomLevel(FileSink& s, ZoomLevels& z, int i) {
    ZoomLevel& l = z.levels[i];
    std::string bytes;
    PutU32(bytes, (uint32_t)std::min<uint64_t>(l.records, UINT32_MAX));
    SinkWrite(s, bytes);
    for (BigWigBlock& b : l.blocks) {
        bytes.resize(b.size);
        if (z.error == 0) {
            const ssize_t n = pread(z.spool, &bytes[0], b.size, (off_t)b.offset);
            if (n != (ssize_t)b.size) z.error = n < 0 ? errno : EIO;
        }
        // Changes from a place in the spool to one in the file, which the index needs; a level can
        // therefore be written only once.
        b.offset = s.at;
        SinkWrite(s, bytes);
    }
    const uint64_t index = s.at;
    WriteBlockIndex(s, l.blocks, index, kRecordsPerBlock);
    return index;
}
