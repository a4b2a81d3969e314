/*
 * Lays out both trees with one routine, WriteLevels, which turns n sorted entries into fixed-size
 * nodes and leaves the content of each entry to a callback. WriteBlockIndex and WriteChromTree
 * write their own header, pick the fan-out and node sizes, and supply that callback. The root
 * starts where the sink stands after the header, so nothing else may be written in between.
 */
#include "output/bigwigindex.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kRTreeMagic = 0x2468ACE0;
constexpr uint32_t kNameTreeMagic = 0x78CA8C91;
constexpr uint64_t kMaxFanOut = 256;

// Nodes per level of a tree of `items` leaf entries and fan-out `b`, the leaves first: every
// tree has at least its root.
std::vector<uint64_t> LevelNodes(uint64_t items, uint64_t b) {
    // Rounds up at each level: 1000 items with b = 256 give {4, 1}, and no items give {1}, a root
    // leaf without entries. b may be 1 only for at most one item, since otherwise the count would
    // never shrink; both callers choose b that way.
    std::vector<uint64_t> nodes{std::max<uint64_t>(1, (items + b - 1) / b)};
    while (nodes.back() > 1) nodes.push_back((nodes.back() + b - 1) / b);
    return nodes;
}

void PutNodeHead(std::string& n, bool leaf, uint64_t count) {
    PutU8(n, leaf ? 1 : 0);
    PutU8(n, 0);
    PutU16(n, (uint16_t)count);
}

// Writes a tree's nodes from the root down, each padded to `innerBytes` or `leafBytes`.
// entry(node, leaf, first, last, child) appends the entry spanning items first..last, whose
// child node (inner entries) lies at `child`.
template <typename Entry>
void WriteLevels(FileSink& s, uint64_t n, uint64_t b, uint64_t innerBytes, uint64_t leafBytes, Entry entry) {
    const std::vector<uint64_t> nodes = LevelNodes(n, b);
    std::vector<uint64_t> off(nodes.size()), span(nodes.size(), 1);
    // Offsets are fixed before writing because a parent precedes its children and must already
    // name their places.
    uint64_t at = s.at;
    for (size_t l = nodes.size(); l-- > 0;) {
        off[l] = at;
        at += nodes[l] * (l == 0 ? leafBytes : innerBytes);
    }
    // Items below one entry of level l: 1, 256, 65536 for b = 256.
    for (size_t l = 1; l < nodes.size(); ++l) span[l] = span[l - 1] * b;
    std::string node;
    for (size_t l = nodes.size(); l-- > 0;) {
        // Level l's entry j spans the items [j * b^l, (j + 1) * b^l).
        const uint64_t entries = l == 0 ? n : nodes[l - 1];
        for (uint64_t k = 0; k < nodes[l]; ++k) {
            node.clear();
            // The last node may be part full: with 1000 items and b = 256, leaf 3 takes entries
            // 768 to 999.
            const uint64_t from = k * b, to = std::min(entries, from + b);
            PutNodeHead(node, l == 0, to - from);
            for (uint64_t j = from; j < to; ++j)
                entry(node, l == 0, j * span[l], std::min(n, (j + 1) * span[l]) - 1,
                      l == 0 ? 0 : off[l - 1] + j * (l == 1 ? leafBytes : innerBytes));
            // Padding gives the nodes of a level equal size, which the offsets computed above rely
            // on.
            node.resize(l == 0 ? leafBytes : innerBytes, '\0');
            SinkWrite(s, node);
        }
    }
}

}  // namespace

void WriteBlockIndex(FileSink& s, const std::vector<BigWigBlock>& blocks, uint64_t dataEnd, uint32_t itemsPerSlot) {
    const uint64_t n = blocks.size();
    const uint64_t b = std::max<uint64_t>(2, std::min<uint64_t>(kMaxFanOut, n));
    std::string h;
    PutU32(h, kRTreeMagic);
    PutU32(h, (uint32_t)b);
    PutU64(h, n);
    const BigWigBlock none;
    const BigWigBlock& first = n ? blocks.front() : none;
    const BigWigBlock& last = n ? blocks.back() : none;
    PutU32(h, first.startChrom);
    PutU32(h, first.startBase);
    PutU32(h, last.endChrom);
    PutU32(h, last.endBase);
    PutU64(h, dataEnd);
    PutU32(h, itemsPerSlot);
    PutU32(h, 0);
    SinkWrite(s, h);
    // An inner entry is four 32-bit fields and a child offset, 24 bytes; a leaf entry adds the
    // block's size, 32 in all.
    WriteLevels(s, n, b, 4 + b * 24, 4 + b * 32,
                [&](std::string& node, bool leaf, uint64_t lo, uint64_t hi, uint64_t child) {
                    PutU32(node, blocks[lo].startChrom);
                    PutU32(node, blocks[lo].startBase);
                    PutU32(node, blocks[hi].endChrom);
                    PutU32(node, blocks[hi].endBase);
                    PutU64(node, leaf ? blocks[lo].offset : child);
                    if (leaf) PutU64(node, blocks[lo].size);
                });
}

void WriteChromTree(FileSink& s, const std::vector<const char*>& names, const std::vector<uint32_t>& lengths) {
    const uint64_t n = names.size();
    const uint64_t b = std::max<uint64_t>(1, std::min<uint64_t>(kMaxFanOut, n));
    uint32_t keySize = 1;
    for (const char* name : names) keySize = std::max<uint32_t>(keySize, (uint32_t)std::strlen(name));
    std::string h;
    PutU32(h, kNameTreeMagic);
    PutU32(h, (uint32_t)b);
    PutU32(h, keySize);
    PutU32(h, 8);
    PutU64(h, n);
    PutU64(h, 0);
    SinkWrite(s, h);
    // Both kinds of entry take keySize + 8 bytes: a leaf has number and length, 4 each, an inner
    // entry one 8-byte offset.
    const uint64_t nodeBytes = 4 + b * (keySize + 8);
    WriteLevels(s, n, b, nodeBytes, nodeBytes, [&](std::string& node, bool leaf, uint64_t id, uint64_t, uint64_t child) {
        // An inner entry's key is the first name below it.
        const size_t len = std::strlen(names[id]);
        node.append(names[id], len);
        node.append(keySize - len, '\0');
        if (leaf) {
            PutU32(node, (uint32_t)id);
            PutU32(node, lengths[id]);
        } else {
            PutU64(node, child);
        }
    });
}
