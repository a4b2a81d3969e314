// Reads a file descriptor whose bytes may be gzip-compressed: gzip data (told by its first two
// bytes) is inflated, anything else is handed out as it is. Gzip data is read whole or not at
// all: every member's CRC-32 and length are checked, a member cut anywhere (header, data,
// trailer) is a fault, and after the last member only zero bytes may follow (as `gzip -t`
// accepts them); any other bytes there must be whole members.
#ifndef GZIPSTREAM_H
#define GZIPSTREAM_H

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GzipStream {
    int fd = -1;
    bool compressed = false;
    enum class At { kMember, kBetween, kZeros, kEnd, kFault } at = At::kEnd;
    z_stream z{};
    bool inflating = false;            // z is initialised
    std::vector<unsigned char> in;     // read from fd; z.next_in .. + z.avail_in not taken yet
    uint64_t fileRead = 0;             // offset in the file of the bytes read next from fd
    std::string fault;                 // what is wrong, once `at` is kFault

    GzipStream() = default;
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;
    ~GzipStream();
};

enum class GzipStart {
    kDetect,   // the stream's first bytes tell whether it is gzip data
    kMembers,  // gzip members that follow earlier ones (or nothing, or zero bytes)
};

// Takes `fd` (closed with the stream), which reads the file from offset `at` on, and looks at
// its first bytes. False with `fault` set when they cannot be read.
bool OpenGzipStream(GzipStream& s, int fd, GzipStart start = GzipStart::kDetect, uint64_t at = 0);

// Reads up to `n` bytes into `out`: the bytes read, 0 at the end, -1 on a fault. Bytes that
// come before a fault are handed out first; the fault comes with the next call, and `fault`
// then says what is wrong: "cannot read: ...", "compressed input ends too early" or
// "corrupt compressed input (...)".
long ReadGzipStream(GzipStream& s, char* out, size_t n);

// The offset in the file of the next byte the stream takes (of compressed bytes, for gzip data).
uint64_t GzipStreamOffset(const GzipStream& s);

// Closes the stream (the destructor does so too).
void CloseGzipStream(GzipStream& s);

#endif
