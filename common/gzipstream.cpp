#include "common/gzipstream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

using At = GzipStream::At;

constexpr size_t kInBytes = size_t(1) << 18;
const char* const kCut = "compressed input ends too early";

void SetFault(GzipStream& s, const std::string& what) {
    s.at = At::kFault;
    s.fault = what;
}

void SetTrailingFault(GzipStream& s) {
    SetFault(s, "corrupt compressed input (trailing bytes from offset " + std::to_string(GzipStreamOffset(s)) +
                    " are not a gzip member)");
}

// Reads more of the file behind the bytes not taken yet. False at the end of the file, or on a
// read error (then `at` is kFault).
bool Fill(GzipStream& s) {
    unsigned char* const base = s.in.data();
    if (s.z.avail_in > 0 && s.z.next_in != base) std::memmove(base, s.z.next_in, s.z.avail_in);
    s.z.next_in = base;
    for (;;) {
        const ssize_t got = read(s.fd, base + s.z.avail_in, s.in.size() - s.z.avail_in);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            SetFault(s, std::string("cannot read: ") + std::strerror(errno));
            return false;
        }
        if (got == 0) return false;
        s.z.avail_in += static_cast<uInt>(got);
        s.fileRead += static_cast<uint64_t>(got);
        return true;
    }
}

// Makes `n` bytes not taken yet available, as far as the file holds them.
bool Have(GzipStream& s, size_t n) {
    while (s.z.avail_in < n)
        if (!Fill(s)) return false;
    return true;
}

// After a member: another one, zero bytes to the end, the end itself, or bytes that are not a
// member (one byte of gzip magic alone is a member cut short).
void NextMember(GzipStream& s) {
    if (!Have(s, 2) && s.at == At::kFault) return;
    const unsigned char* p = s.z.next_in;
    if (s.z.avail_in == 0) {
        s.at = At::kEnd;
    } else if (p[0] == 0) {
        s.at = At::kZeros;
    } else if (s.z.avail_in == 1 && p[0] == 0x1f) {
        SetFault(s, kCut);
    } else if (s.z.avail_in >= 2 && p[0] == 0x1f && p[1] == 0x8b) {
        inflateReset(&s.z);
        s.at = At::kMember;
    } else {
        SetTrailingFault(s);
    }
}

// Zero bytes after the last member pad the file; anything after them is refused.
void PassZeros(GzipStream& s) {
    for (;;) {
        const unsigned char* p = s.z.next_in;
        size_t i = 0;
        while (i < s.z.avail_in && p[i] == 0) ++i;
        s.z.next_in += i;
        s.z.avail_in -= static_cast<uInt>(i);
        if (s.z.avail_in > 0) return SetTrailingFault(s);
        if (!Fill(s)) {
            if (s.at != At::kFault) s.at = At::kEnd;
            return;
        }
    }
}

// Inflates the member into out[0..n); returns the bytes made. zlib checks the header, and the
// CRC-32 and length of the trailer.
size_t Inflate(GzipStream& s, unsigned char* out, size_t n) {
    s.z.next_out = out;
    s.z.avail_out = static_cast<uInt>(std::min<size_t>(n, UINT_MAX));
    const uInt asked = s.z.avail_out;
    while (s.z.avail_out > 0) {
        if (s.z.avail_in == 0 && !Fill(s)) {
            if (s.at != At::kFault) SetFault(s, kCut);
            break;
        }
        const int rc = inflate(&s.z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            s.at = At::kBetween;
            break;
        }
        if (rc == Z_OK || (rc == Z_BUF_ERROR && s.z.avail_in == 0)) continue;
        const char* what = rc == Z_MEM_ERROR ? "out of memory" : s.z.msg ? s.z.msg : "inflate failed";
        SetFault(s, std::string("corrupt compressed input (") + what + ")");
        break;
    }
    return asked - s.z.avail_out;
}

// Bytes that are not gzip data: those looked at first, then the file as it comes.
long ReadDirect(GzipStream& s, char* out, size_t n) {
    if (s.at == At::kFault) return -1;
    size_t got = std::min<size_t>(n, s.z.avail_in);
    std::memcpy(out, s.z.next_in, got);
    s.z.next_in += got;
    s.z.avail_in -= static_cast<uInt>(got);
    while (got < n && s.at != At::kEnd) {
        const ssize_t r = read(s.fd, out + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            SetFault(s, std::string("cannot read: ") + std::strerror(errno));
            break;
        }
        if (r == 0) s.at = At::kEnd;
        got += static_cast<size_t>(r);
        s.fileRead += static_cast<uint64_t>(r);
    }
    return got > 0 || s.at != At::kFault ? static_cast<long>(got) : -1;
}

}  // namespace

GzipStream::~GzipStream() { CloseGzipStream(*this); }

void CloseGzipStream(GzipStream& s) {
    if (s.inflating) inflateEnd(&s.z);
    s.inflating = false;
    if (s.fd >= 0) close(s.fd);
    s.fd = -1;
    s.at = At::kEnd;
    std::vector<unsigned char>().swap(s.in);
}

bool OpenGzipStream(GzipStream& s, int fd, GzipStart start, uint64_t at) {
    CloseGzipStream(s);
    s.fd = fd;
    s.in.assign(kInBytes, 0);
    s.z = z_stream{};
    s.z.next_in = s.in.data();
    s.fileRead = at;
    s.fault.clear();
    s.at = At::kMember;
    s.compressed = true;
    if (start == GzipStart::kDetect) {
        Have(s, 2);
        if (s.at == At::kFault) return false;
        // One byte of gzip magic alone is a member cut short, not a file of one byte.
        const unsigned char* p = s.z.next_in;
        s.compressed = s.z.avail_in >= 1 && p[0] == 0x1f && (s.z.avail_in == 1 || p[1] == 0x8b);
        if (!s.compressed) return true;
    }
    if (inflateInit2(&s.z, 15 + 16) != Z_OK) {
        SetFault(s, "out of memory");
        return false;
    }
    s.inflating = true;
    if (start == GzipStart::kMembers) s.at = At::kBetween;
    return true;
}

long ReadGzipStream(GzipStream& s, char* out, size_t n) {
    if (!s.compressed) return ReadDirect(s, out, n);
    size_t got = 0;
    while (got < n) {
        switch (s.at) {
            case At::kMember:
                got += Inflate(s, reinterpret_cast<unsigned char*>(out) + got, n - got);
                break;
            case At::kBetween:
                NextMember(s);
                break;
            case At::kZeros:
                PassZeros(s);
                break;
            case At::kEnd:
                return static_cast<long>(got);
            case At::kFault:
                return got > 0 ? static_cast<long>(got) : -1;
        }
    }
    return static_cast<long>(got);
}

uint64_t GzipStreamOffset(const GzipStream& s) { return s.fileRead - s.z.avail_in; }
