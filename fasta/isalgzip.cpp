#include "fasta/isalgzip.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <isa-l/igzip_lib.h>

namespace {

constexpr size_t kReadAhead = size_t(1) << 20;
// Bytes kept before `at` when the read-ahead moves down: ISA-L may have taken up to eight
// bytes past the end of a member's deflate data into its bit buffer, which hold the trailer.
constexpr size_t kKeepBehind = 8;

// Reads more of the file after the bytes not taken yet; false if nothing more came.
bool ReadMore(IsalGzip& g) {
    if (g.fileEnd) return false;
    const size_t from = g.at > kKeepBehind ? g.at - kKeepBehind : 0;
    if (from > 0) {
        std::memmove(g.in.data(), g.in.data() + from, g.have - from);
        g.at -= from;
        g.have -= from;
    }
    if (g.have == g.in.size()) g.in.resize(g.in.size() * 2);
    for (;;) {
        const ssize_t n = read(g.fd, g.in.data() + g.have, g.in.size() - g.have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            g.fileEnd = true;
            return false;
        }
        g.have += static_cast<size_t>(n);
        g.readTo += static_cast<uint64_t>(n);
        return true;
    }
}

// Makes at least `n` bytes not taken available; false if the file holds fewer.
bool Have(IsalGzip& g, size_t n) {
    while (g.have - g.at < n)
        if (!ReadMore(g)) return false;
    return true;
}

uint32_t Le32(const unsigned char* p) {
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Steps over the gzip header at `at`. False at a header ISA-L is not given: one with fields
// other than a file name, or that the file does not hold whole.
bool TakePlainHeader(IsalGzip& g) {
    constexpr unsigned char kName = 0x08;
    if (!Have(g, 10)) return false;
    const unsigned char* h = g.in.data() + g.at;
    if (h[2] != 8 || (h[3] & ~kName) != 0) return false;
    size_t end = 10;
    if (h[3] & kName) {
        for (;;) {
            const unsigned char* p = g.in.data() + g.at;
            const void* nul = std::memchr(p + end, 0, g.have - g.at - end);
            if (nul) {
                end = static_cast<size_t>(static_cast<const unsigned char*>(nul) - p) + 1;
                break;
            }
            end = g.have - g.at;
            if (!ReadMore(g)) return false;
        }
    }
    g.at += end;
    return true;
}

}  // namespace

IsalGzip::IsalGzip() = default;

IsalGzip::~IsalGzip() {
    if (fd >= 0) close(fd);
}

bool OpenIsalGzip(IsalGzip& g, const std::string& path) {
    // Only a regular file: a second open of a named pipe could wait for a writer forever.
    struct stat st;
    if (path == "-" || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    g.fd = open(path.c_str(), O_RDONLY);
    if (g.fd < 0) return false;
    g.in.assign(kReadAhead, 0);
    g.state = std::make_unique<inflate_state>();
    return true;
}

uint64_t IsalGzipOffset(const IsalGzip& g) { return g.readTo - (g.have - g.at); }

IsalStop InflateWithIsal(IsalGzip& g, char* out, size_t size, size_t& got) {
    got = 0;
    while (got < size) {
        if (g.ended) return IsalStop::kEnd;
        if (!g.inMember) {
            // Another member only where two bytes of gzip magic follow. Any other bytes after
            // the last member (zero bytes, or bytes to refuse) are the gzip stream's to judge.
            g.memberAt = IsalGzipOffset(g);
            g.memberOut = 0;
            const bool magic = Have(g, 2) && g.in[g.at] == 0x1f && g.in[g.at + 1] == 0x8b;
            if (!magic && g.at == g.have) {
                g.ended = true;
                return IsalStop::kEnd;
            }
            if (!magic || !TakePlainHeader(g)) return IsalStop::kZlib;
            isal_inflate_init(g.state.get());
            g.state->crc_flag = ISAL_GZIP_NO_HDR;
            g.inMember = true;
        }
        inflate_state& s = *g.state;
        s.next_in = g.in.data() + g.at;
        s.avail_in = static_cast<uint32_t>(g.have - g.at);
        unsigned char* const to = reinterpret_cast<unsigned char*>(out + got);
        s.next_out = to;
        s.avail_out = static_cast<uint32_t>(std::min<size_t>(size - got, uint32_t(1) << 30));
        const int rc = isal_inflate(&s);
        const size_t taken = static_cast<size_t>(s.next_in - (g.in.data() + g.at));
        const size_t made = static_cast<size_t>(s.next_out - to);
        g.at += taken;
        got += made;
        g.memberOut += made;
        if (rc < 0) return IsalStop::kZlib;
        if (s.block_state == ISAL_BLOCK_FINISH) {
            // The trailer starts at the byte after the deflate data: back over the whole
            // bytes still in the bit buffer (the bits beyond them pad the last byte).
            // CRC-32 and length (modulo 2^32) must be the ones inflated.
            if (s.read_in_length < 0 || static_cast<size_t>(s.read_in_length / 8) > g.at)
                return IsalStop::kZlib;
            g.at -= static_cast<size_t>(s.read_in_length / 8);
            if (!Have(g, 8)) return IsalStop::kZlib;
            const unsigned char* t = g.in.data() + g.at;
            if (Le32(t) != s.crc || Le32(t + 4) != static_cast<uint32_t>(g.memberOut)) return IsalStop::kZlib;
            g.at += 8;
            g.inMember = false;
            continue;
        }
        if (got == size) break;
        // More output is due: ISA-L wants input. None left means the member was cut short.
        if (g.at == g.have && !ReadMore(g)) return IsalStop::kZlib;
        if (taken == 0 && made == 0 && g.at < g.have && !ReadMore(g)) return IsalStop::kZlib;
    }
    return IsalStop::kFull;
}
