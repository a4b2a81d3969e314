/*
 * Takes intervals in ascending order, packs them into data blocks and feeds the same intervals to
 * the zoom levels. StartBigWigFile leaves zeros where the header and the block count go,
 * AddBigWigInterval fills the current block, and EndBigWigFile appends the index and the zoom
 * levels, then overwrites those zeros. The sink's running offset supplies the positions the header
 * records. Failures do not stop a call: they stay in flags and error fields until EndBigWigFile
 * picks one message.
 */
#include "output/bigwigfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t kMagic = 0x888FFC26;
constexpr uint16_t kVersion = 4;
constexpr uint32_t kItemsPerBlock = 1024;
constexpr uint64_t kHeaderBytes = 64, kZoomHeaderBytes = 24, kSummaryBytes = 40;
constexpr uint8_t kBedGraphItems = 1;

// Prefixes the pending items with their 24-byte head, compresses both together and empties the
// buffer. Does nothing when no item is pending, so EndBigWigFile can call it without a check.
void FlushDataBlock(BigWigFile& w) {
    if (w.inBlock == 0) return;
    BigWigBlock& b = w.blocks.back();
    std::string head;
    PutU32(head, b.startChrom);
    PutU32(head, b.startBase);
    PutU32(head, b.endBase);
    PutU32(head, 0);  // step and span: unused by bedGraph items
    PutU32(head, 0);
    PutU8(head, kBedGraphItems);
    PutU8(head, 0);
    PutU16(head, (uint16_t)w.inBlock);
    w.items.insert(0, head);
    // Measured before compression and with the head included: a full block is 24 + 1024 * 12 =
    // 12312 bytes.
    w.largestBlock = std::max<uint32_t>(w.largestBlock, (uint32_t)w.items.size());
    if (!DeflateBlock(w.deflater, w.items)) w.zoom.zlibFailed = true;
    // Taken before SinkWrite, which moves `at` past the block.
    b.offset = w.sink.at;
    b.size = w.deflater.out.size();
    SinkWrite(w.sink, w.deflater.out);
    w.items.clear();
    w.inBlock = 0;
}

// The result must be as long as the room reserved by StartBigWigFile, or it would run into the
// chromosome tree. Slots from `levels` on are zeros, as the two vectors hold only `levels`
// entries.
std::string Header(const BigWigFile& w, int levels, const std::vector<uint64_t>& zoomData,
                   const std::vector<uint64_t>& zoomIndex, uint64_t indexOffset) {
    std::string h;
    PutU32(h, kMagic);
    PutU16(h, kVersion);
    PutU16(h, (uint16_t)levels);
    PutU64(h, w.treeOffset);
    PutU64(h, w.dataOffset);
    PutU64(h, indexOffset);
    PutU16(h, 0);  // fields and defined fields: none in a bigWig
    PutU16(h, 0);
    PutU64(h, 0);  // no autoSql
    PutU64(h, kHeaderBytes + kMaxZoomLevels * kZoomHeaderBytes);
    PutU32(h, std::max(w.largestBlock, w.zoom.largestBlock));
    PutU64(h, 0);  // no extension
    for (int i = 0; i < kMaxZoomLevels; ++i) {
        PutU32(h, i < levels ? w.zoom.levels[i].reduction : 0);
        PutU32(h, 0);
        PutU64(h, i < levels ? zoomData[i] : 0);
        PutU64(h, i < levels ? zoomIndex[i] : 0);
    }
    const BigWigSummary& s = w.summary;
    PutU64(h, s.bases);
    PutF64(h, s.min);
    PutF64(h, s.max);
    PutF64(h, s.sum);
    PutF64(h, s.sumSquares);
    return h;
}

}  // namespace

void StartBigWigFile(BigWigFile& w, std::FILE* out, int zoomSpool, const std::vector<const char*>& names,
                     const std::vector<uint32_t>& lengths, const std::vector<uint32_t>& reductions) {
    // Only f is set in the sink; `at`, `blocks` and the flags are used as they stand, so w must be
    // freshly constructed.
    w.sink.f = out;
    w.lengths = &lengths;
    StartZoomLevels(w.zoom, zoomSpool, reductions, lengths);
    // Room for the header, every zoom header and the summary, filled in at the end.
    const std::string room(kHeaderBytes + kMaxZoomLevels * kZoomHeaderBytes + kSummaryBytes, '\0');
    SinkWrite(w.sink, room);
    w.treeOffset = w.sink.at;
    WriteChromTree(w.sink, names, lengths);
    w.dataOffset = w.sink.at;
    SinkWrite(w.sink, std::string(8, '\0'));  // the block count, known at the end
}

void AddBigWigInterval(BigWigFile& w, uint32_t chrom, uint32_t start, uint32_t end, float value) {
    if (start >= end) return;
    if (w.any && (chrom < w.lastChrom || (chrom == w.lastChrom && start < w.lastEnd))) w.outOfOrder = true;
    // outOfOrder is never reset, so after one bad interval the later ones are dropped too. An end
    // past the chromosome's length counts as the same error.
    if (end > (*w.lengths)[chrom] || w.outOfOrder) {
        w.outOfOrder = true;
        return;
    }
    if (w.inBlock == kItemsPerBlock || (w.inBlock > 0 && chrom != w.lastChrom)) FlushDataBlock(w);
    if (w.inBlock == 0) {
        w.blocks.emplace_back();
        w.blocks.back().startChrom = chrom;
        w.blocks.back().startBase = start;
    }
    w.blocks.back().endChrom = chrom;
    w.blocks.back().endBase = end;
    PutU32(w.items, start);
    PutU32(w.items, end);
    PutF32(w.items, value);
    ++w.inBlock;
    BigWigSummary& s = w.summary;
    const uint64_t bases = end - start;
    s.min = w.any ? std::min<double>(s.min, value) : value;
    s.max = w.any ? std::max<double>(s.max, value) : value;
    s.bases += bases;
    // Weighted by bases: 2.5 over 100 bases adds 250 here and 625 to sumSquares.
    s.sum += double(value) * bases;
    s.sumSquares += double(value) * value * bases;
    w.any = true;
    w.lastChrom = chrom;
    w.lastEnd = end;
    AddZoomInterval(w.zoom, w.deflater, chrom, start, end, value);
}

std::string EndBigWigFile(BigWigFile& w) {
    FlushDataBlock(w);
    EndZoomLevels(w.zoom, w.deflater);
    const uint64_t indexOffset = w.sink.at;
    WriteBlockIndex(w.sink, w.blocks, indexOffset, kItemsPerBlock);
    // Without any interval the configured levels hold no records, so the header lists none.
    const int levels = w.any ? (int)w.zoom.levels.size() : 0;
    std::vector<uint64_t> zoomData, zoomIndex;
    for (int i = 0; i < levels; ++i) {
        zoomData.push_back(w.sink.at);
        zoomIndex.push_back(WriteZoomLevel(w.sink, w.zoom, i));
    }
    SinkRewriteAt(w.sink, 0, Header(w, levels, zoomData, zoomIndex, indexOffset));
    std::string count;
    PutU64(count, w.blocks.size());
    SinkRewriteAt(w.sink, w.dataOffset, count);
    SinkFinish(w.sink);
    EndDeflater(w.deflater);
    if (w.outOfOrder) return "the intervals are out of order";
    if (w.zoom.zlibFailed) return "zlib cannot compress a block";
    if (w.zoom.error != 0) return std::string("the zoom levels' temporary file: ") + std::strerror(w.zoom.error);
    if (w.sink.error != 0) return std::strerror(w.sink.error);
    return "";
}
