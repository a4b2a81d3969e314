/*
 * Makes a stdio stream whose output is compressed block by block. Bytes written to the stream
 * reach Write, which gathers them in a buffer and hands each full block to WriteBlock; fclose runs
 * Close, which writes the remainder and the end marker. The Bgzf object is the state these
 * callbacks share, and Close deletes it.
 */
#include "common/bgzfstream.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The most text a block holds, so that even text that does not compress fits in 64 KB.
constexpr size_t kBlockText = 65280;
constexpr size_t kBlockMost = 65536;
constexpr unsigned char kHeader[18] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C', 2, 0, 0, 0};
constexpr unsigned char kEndOfFile[28] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C',
                                          2,    0,    0x1b, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};

struct Bgzf {
    std::FILE* under = nullptr;
    std::string text;  // not yet in a block
    z_stream z{};
    unsigned char block[kBlockMost];
};

void Put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}

// Deflates n bytes of text into one block and writes it; false (errno set) on failure.
bool WriteBlock(Bgzf& b, const char* text, size_t n) {
    if (deflateReset(&b.z) != Z_OK) return errno = EIO, false;
    b.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text));
    b.z.avail_in = (uInt)n;
    b.z.next_out = b.block + sizeof kHeader;
    // Leaves room for the 18-byte header and the 8-byte trailer, so a whole block stays within
    // 65536 bytes and its size minus one fits in two bytes.
    b.z.avail_out = (uInt)(kBlockMost - sizeof kHeader - 8);
    if (deflate(&b.z, Z_FINISH) != Z_STREAM_END) return errno = EIO, false;
    const size_t size = sizeof kHeader + b.z.total_out + 8;
    std::memcpy(b.block, kHeader, sizeof kHeader);
    // Stored as size minus one, low byte first: a 300-byte block gives 299, bytes 43 and 1.
    b.block[16] = (unsigned char)((size - 1) & 0xff);
    b.block[17] = (unsigned char)((size - 1) >> 8);
    unsigned char* tail = b.block + sizeof kHeader + b.z.total_out;
    Put32(tail, (uint32_t)crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text), (uInt)n));
    Put32(tail + 4, (uint32_t)n);
    return std::fwrite(b.block, 1, size, b.under) == size;
}

ssize_t Write(void* cookie, const char* data, size_t n) {
    Bgzf& b = *static_cast<Bgzf*>(cookie);
    b.text.append(data, n);
    size_t done = 0;
    // With 140000 bytes buffered, two blocks go out and 9440 bytes wait for the next call or for
    // Close.
    for (; b.text.size() - done >= kBlockText; done += kBlockText)
        if (!WriteBlock(b, b.text.data() + done, kBlockText)) return -1;
    b.text.erase(0, done);
    return (ssize_t)n;
}

int Close(void* cookie) {
    Bgzf* b = static_cast<Bgzf*>(cookie);
    bool ok = b->text.empty() || WriteBlock(*b, b->text.data(), b->text.size());
    ok = ok && std::fwrite(kEndOfFile, 1, sizeof kEndOfFile, b->under) == sizeof kEndOfFile;
    // Kept here because the calls below may overwrite errno.
    const int error = errno;
    // fclose stands first in the condition so that the file is closed even after an earlier
    // failure.
    ok = std::fclose(b->under) == 0 && ok;
    deflateEnd(&b->z);
    delete b;
    if (!ok) errno = error ? error : EIO;
    return ok ? 0 : EOF;
}

}  // namespace

std::FILE* OpenBgzfStream(std::FILE* under) {
    Bgzf* b = new Bgzf();
    b->under = under;
    // Raw deflate: the gzip header and trailer of each block are written here.
    if (deflateInit2(&b->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete b;
        return nullptr;
    }
    cookie_io_functions_t io{};
    io.write = Write;
    io.close = Close;
    std::FILE* f = fopencookie(b, "w", io);
    if (!f) {
        deflateEnd(&b->z);
        delete b;
    }
    return f;
}

bool NamesGzip(const std::string& path) {
    // A bare ".gz" does not count: a name must come before the suffix.
    return path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
}
