// Gzip input inflated member by member with ISA-L, which inflates well over one and a half
// times as fast as zlib. It takes only what it can check: a member with a plain header (a file
// name at most), inflated to the CRC-32 and length its trailer states. At anything else
// (another header, a fault, a truncated member, bytes after the last member) it stops and
// names the member it stopped in, so that the gzip stream (common/gzipstream, on zlib) reads
// on from there and reports every fault as it always does.
#ifndef FASTA_ISALGZIP_H
#define FASTA_ISALGZIP_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct inflate_state;

struct IsalGzip {
    int fd = -1;
    std::vector<unsigned char> in;  // read-ahead of the file; in[at..have) not taken yet
    size_t at = 0, have = 0;
    uint64_t readTo = 0;            // file offset of in[have]
    bool fileEnd = false;           // nothing more to read (or a read failed: the gzip stream says which)
    bool inMember = false;
    bool ended = false;             // no member follows the last one
    uint64_t memberAt = 0;          // file offset of the member being inflated
    uint64_t memberOut = 0;         // its bytes inflated so far
    std::unique_ptr<inflate_state> state;

    IsalGzip();
    IsalGzip(const IsalGzip&) = delete;
    IsalGzip& operator=(const IsalGzip&) = delete;
    ~IsalGzip();
};

enum class IsalStop {
    kFull,  // `out` is full
    kEnd,   // the input has ended after a whole member
    kZlib,  // the gzip stream must read on from memberAt, passing over the memberOut bytes given
};

// Opens `path` for ISA-L when it is a regular file; false otherwise (the gzip stream reads it all).
bool OpenIsalGzip(IsalGzip& g, const std::string& path);

// Inflates into out[0..size); `got` is set to the bytes written.
IsalStop InflateWithIsal(IsalGzip& g, char* out, size_t size, size_t& got);

// Compressed bytes taken so far.
uint64_t IsalGzipOffset(const IsalGzip& g);

#endif
