// The bytes of a bigWig file: little-endian fields, blocks compressed with zlib, and a file
// written through a sink that knows its offset and keeps the first failure.
#ifndef BIGWIGBYTES_H
#define BIGWIGBYTES_H

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

void PutU8(std::string& b, uint8_t v);
void PutU16(std::string& b, uint16_t v);
void PutU32(std::string& b, uint32_t v);
void PutU64(std::string& b, uint64_t v);
void PutF32(std::string& b, float v);
void PutF64(std::string& b, double v);

// Bytes go to `f` in large writes; `at` is the offset of the next byte. After the first
// failure (errno in `error`) nothing more is written.
struct FileSink {
    std::FILE* f = nullptr;
    uint64_t at = 0;
    int error = 0;
    std::string pending;
};

void SinkWrite(FileSink& s, const char* data, size_t n);
void SinkWrite(FileSink& s, const std::string& bytes);
// Writes what is pending; the file then holds every byte given so far.
void SinkFlush(FileSink& s);
// Writes `bytes` over the file's bytes from `offset` on (what is known only at the end).
void SinkRewriteAt(FileSink& s, uint64_t offset, const std::string& bytes);
// Puts every byte into the file and checks, as a close would, that the file system took them;
// the file stays open.
void SinkFinish(FileSink& s);

// A zlib stream reused for every block of a file, reset rather than made anew. Blocks are
// many and often tiny (a record of a few windows is a block of its own): those are stored as
// they are, in a zlib stream of one stored block, since deflate gains nothing on them and
// costs microseconds a block.
struct Deflater {
    z_stream z{};
    bool ready = false;
    std::string out;
};

// `in` as a zlib stream in d.out; false when zlib fails (out of memory).
bool DeflateBlock(Deflater& d, const std::string& in);
void EndDeflater(Deflater& d);

#endif
