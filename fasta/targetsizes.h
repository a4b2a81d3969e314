// The target's records as the scan meets them: name and length, in target order. They make
// the sizes file (`name<TAB>length` per line, for tools that ask for chromosome sizes) and the
// chromosome list of the bigWig tracks.
#ifndef TARGETSIZES_H
#define TARGETSIZES_H

#include <cstdint>
#include <string>
#include <vector>

struct TargetSizes {
    std::vector<std::string> names;
    std::vector<uint64_t> lengths;  // bases, N and other letters included
};

// The record that has just been read to its end.
void AddTargetRecord(TargetSizes& t, const std::string& name, uint64_t length);

// The sizes file's text: one line per record, its name, a tab and its length.
std::string SizesText(const TargetSizes& t);

#endif
