#include "output/bigwigbytes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kSinkBuffer = size_t(1) << 20;
// Blocks hold at most 32 KB; below kSmallBlock (a record of up to 8 windows) they are stored.
// The others use a hash table of 2^12 entries, not zlib's default 2^15: it is cleared once a
// block, at each reset.
constexpr size_t kSmallBlock = 128;
constexpr int kMemLevel = 5;

template <typename T>
void PutLe(std::string& b, T v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back((char)(uint8_t)(v >> (8 * i)));
}

}  // namespace

void PutU8(std::string& b, uint8_t v) { b.push_back((char)v); }
void PutU16(std::string& b, uint16_t v) { PutLe(b, v, 2); }
void PutU32(std::string& b, uint32_t v) { PutLe(b, v, 4); }
void PutU64(std::string& b, uint64_t v) { PutLe(b, v, 8); }

void PutF32(std::string& b, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutU32(b, u);
}

void PutF64(std::string& b, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    PutU64(b, u);
}

void SinkFlush(FileSink& s) {
    if (s.error == 0 && !s.pending.empty() &&
        std::fwrite(s.pending.data(), 1, s.pending.size(), s.f) != s.pending.size())
        s.error = errno ? errno : EIO;
    s.pending.clear();
}

void SinkWrite(FileSink& s, const char* data, size_t n) {
    s.at += n;
    if (s.error != 0) return;
    s.pending.append(data, n);
    if (s.pending.size() >= kSinkBuffer) SinkFlush(s);
}

void SinkWrite(FileSink& s, const std::string& bytes) { SinkWrite(s, bytes.data(), bytes.size()); }

void SinkRewriteAt(FileSink& s, uint64_t offset, const std::string& bytes) {
    SinkFlush(s);
    if (s.error != 0) return;
    errno = 0;
    if (std::fseek(s.f, (long)offset, SEEK_SET) != 0 || std::fwrite(bytes.data(), 1, bytes.size(), s.f) != bytes.size())
        s.error = errno ? errno : EIO;
}

void SinkFinish(FileSink& s) {
    SinkFlush(s);
    if (s.error != 0) return;
    errno = 0;
    if (std::fflush(s.f) != 0 || std::ferror(s.f)) {
        s.error = errno ? errno : EIO;
        return;
    }
    // A file system that reports write faults only at a close (NFS) reports them at the close
    // of any descriptor of the file: this one is closed before the file takes its name.
    const int fd = dup(fileno(s.f));
    if (fd < 0 || close(fd) != 0) s.error = errno ? errno : EIO;
}

namespace {

// A zlib stream holding `in` in one stored deflate block: a header (deflate, 32 KB window),
// the block's head (final, stored; its length and the length's complement) and the bytes,
// then their Adler-32, most significant byte first.
void StoreBlock(std::string& out, const std::string& in) {
    const uint16_t n = (uint16_t)in.size();
    out.assign("\x78\x01\x01", 3);
    PutU16(out, n);
    PutU16(out, (uint16_t)~n);
    out += in;
    const uint32_t a = (uint32_t)adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(in.data()), (uInt)n);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((char)(uint8_t)(a >> shift));
}

}  // namespace

bool DeflateBlock(Deflater& d, const std::string& in) {
    if (in.size() < kSmallBlock) {
        StoreBlock(d.out, in);
        return true;
    }
    if (!d.ready) {
        if (deflateInit2(&d.z, Z_BEST_SPEED, Z_DEFLATED, 15, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        d.ready = true;
    } else if (deflateReset(&d.z) != Z_OK) {
        return false;
    }
    d.out.resize(deflateBound(&d.z, in.size()));
    d.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    d.z.avail_in = (uInt)in.size();
    d.z.next_out = reinterpret_cast<Bytef*>(&d.out[0]);
    d.z.avail_out = (uInt)d.out.size();
    if (deflate(&d.z, Z_FINISH) != Z_STREAM_END) return false;
    d.out.resize(d.out.size() - d.z.avail_out);
    return true;
}

void EndDeflater(Deflater& d) {
    if (d.ready) deflateEnd(&d.z);
    d.ready = false;
}
