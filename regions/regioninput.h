// Input files of the region tools (region files, merge-action files): plain or gzip (told by
// its first bytes, members read on as one stream, a cut stream refused), or "-" for standard
// input, read through the scorers' reader of tables (src/linereader) in blocks as they come.
#ifndef REGIONS_REGIONINPUT_H
#define REGIONS_REGIONINPUT_H

#include <string>
#include <vector>

#include "src/linereader.h"

// An input read byte by byte, in blocks: lines of any length cost no memory.
struct RegionInput {
    LineReader reader;
    const char* at = nullptr;  // the unread bytes of the block: [at, end)
    const char* end = nullptr;
};

// Opens path. Returns 0, or the errno of a file that cannot be opened (EISDIR for a directory,
// which opens but cannot be read). A compressed stream found corrupt or cut while it is read
// ends the run with a message naming the file (standard error, status 1).
int OpenRegionInput(RegionInput& in, const std::string& path);
void CloseRegionInput(RegionInput& in);

// The next block of bytes as the input holds them, [*data, *data + *size); false at the end.
bool NextRegionBlock(RegionInput& in, const char** data, size_t* size);

// The next byte, or -1 at the end of the input.
inline int NextByte(RegionInput& in) {
    if (in.at == in.end) {
        size_t n = 0;
        if (!NextRegionBlock(in, &in.at, &n)) return -1;
        in.end = in.at + n;
    }
    return static_cast<unsigned char>(*in.at++);
}

// The name messages give an input: "stdin" for "-", else the path.
std::string InputName(const std::string& path);

// Standard input can be read once: a message when "-" stands more than once in inputs, else "".
std::string StandardInputTwice(const std::vector<std::string>& inputs);

#endif
