// The two indexes of a bigWig: the B+ tree that finds a chromosome's number by its name, and
// the R-tree that finds the blocks of data (or of a zoom level) overlapping a region. Both are
// written whole in one pass, every node padded to the tree's block size, the root first.
#ifndef BIGWIGINDEX_H
#define BIGWIGINDEX_H

#include <cstdint>
#include <string>
#include <vector>

#include "output/bigwigbytes.h"

// A compressed block: the region of its items (chromosome numbers and bases) and its place.
struct BigWigBlock {
    uint32_t startChrom = 0, startBase = 0, endChrom = 0, endBase = 0;
    uint64_t offset = 0, size = 0;
};

// The R-tree over `blocks`, which lie in file order, sorted by region and not overlapping.
// `dataEnd` is the offset just past the last block; `itemsPerSlot` the most items in a block.
void WriteBlockIndex(FileSink& s, const std::vector<BigWigBlock>& blocks, uint64_t dataEnd, uint32_t itemsPerSlot);

// The B+ tree of the chromosomes, `names` in ascending byte order (their numbers are their
// places), each with its length.
void WriteChromTree(FileSink& s, const std::vector<const char*>& names, const std::vector<uint32_t>& lengths);

#endif
