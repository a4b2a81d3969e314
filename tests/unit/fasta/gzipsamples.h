// Gzip data made for the reader tests: members with the header fields each decoder takes or
// not, block-compressed (BGZF) members, and a sample of several members that knows where its
// headers, trailers and deflate block boundaries lie, to cut it there.
#ifndef TESTS_UNIT_FASTA_GZIPSAMPLES_H
#define TESTS_UNIT_FASTA_GZIPSAMPLES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

// One gzip member of `text`, its header holding a file name, a comment or a header CRC. With
// `flushAt` inside the text, a full flush there ends a deflate block on a byte boundary; its
// offset in the member goes to *flushOffset.
inline std::string GzipMember(const std::string& text, const char* name, const char* comment, bool hcrc,
                              size_t flushAt = std::string::npos, size_t* flushOffset = nullptr) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    gz_header h{};
    std::string nameBuf = name ? name : "", commentBuf = comment ? comment : "";
    h.name = name ? reinterpret_cast<Bytef*>(&nameBuf[0]) : Z_NULL;
    h.comment = comment ? reinterpret_cast<Bytef*>(&commentBuf[0]) : Z_NULL;
    h.hcrc = hcrc;
    h.os = 3;
    EXPECT_EQ(deflateSetHeader(&z, &h), Z_OK);
    std::string out(deflateBound(&z, text.size()) + 128 + nameBuf.size() + commentBuf.size(), '\0');
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    if (flushAt < text.size()) {
        z.avail_in = static_cast<uInt>(flushAt);
        EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
        if (flushOffset) *flushOffset = z.total_out;
        z.avail_in = static_cast<uInt>(text.size() - flushAt);
    } else {
        z.avail_in = static_cast<uInt>(text.size());
    }
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Block-compressed (BGZF) members of at most `chunk` bytes of `text` each: gzip members with
// the 'BC' extra field that states the member's size.
inline std::string Bgzf(const std::string& text, size_t chunk) {
    std::string out;
    for (size_t at = 0; at < text.size(); at += chunk) {
        const std::string piece = text.substr(at, chunk);
        z_stream z{};
        EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::string body(deflateBound(&z, piece.size()), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(piece.size());
        z.next_out = reinterpret_cast<Bytef*>(&body[0]);
        z.avail_out = static_cast<uInt>(body.size());
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        body.resize(z.total_out);
        deflateEnd(&z);
        auto le = [](uint32_t v, int n) {
            std::string b;
            for (int i = 0; i < n; i++) b += static_cast<char>((v >> (8 * i)) & 0xff);
            return b;
        };
        out += std::string("\x1f\x8b\x08\x04\0\0\0\0\0\xff", 10) + le(6, 2) + "BC" + le(2, 2) +
               le(static_cast<uint32_t>(18 + body.size() + 8 - 1), 2) + body +
               le(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(piece.data()), piece.size())), 4) +
               le(static_cast<uint32_t>(piece.size()), 4);
    }
    return out;
}

// The empty member that ends a BGZF file.
const std::string kBgzfEnd("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0\x1b\0\x03\0\0\0\0\0\0\0\0\0", 28);

// Members laid end to end, each with the text it holds.
struct GzipSample {
    std::string bytes, text;
    std::vector<size_t> ends;      // where each member ends in `bytes`
    std::vector<size_t> textEnds;  // and its text in `text`
    std::set<size_t> cuts;         // every header and trailer byte, each block boundary and ±1
                                   // (cuts after the end included)

    // Adds a member of `text` whose header is `header` bytes long; `flush` (from the member's
    // start, 0 for none) is a deflate block boundary inside it.
    void Add(const std::string& member, const std::string& memberText, size_t header, size_t flush = 0) {
        const size_t at = bytes.size();
        bytes += member;
        text += memberText;
        ends.push_back(bytes.size());
        textEnds.push_back(text.size());
        for (size_t i = 0; i < header; i++) cuts.insert(at + i);
        for (size_t i = 1; i <= 8; i++) cuts.insert(bytes.size() - i);
        // Cuts past the end (the last member's end + 1) are left to the caller to drop.
        std::vector<size_t> boundaries = {at, bytes.size()};
        if (flush > 0) boundaries.push_back(at + flush);
        for (size_t b : boundaries)
            for (size_t c : {b - 1, b, b + 1})
                if (c <= b + 1 && c > 0) cuts.insert(c);
    }

    // The text a reading of bytes[0..cut) gives when that is whole members; false otherwise.
    bool WholeAt(size_t cut, std::string* whole) const {
        if (cut == 0) {
            whole->clear();
            return true;
        }
        for (size_t m = 0; m < ends.size(); m++)
            if (ends[m] == cut) {
                *whole = text.substr(0, textEnds[m]);
                return true;
            }
        return false;
    }
};

// The length of a plain gzip header: ten bytes, then a file name and a comment, each ended by
// a NUL, then a header CRC of two bytes.
inline size_t HeaderBytes(const char* name, const char* comment, bool hcrc) {
    return 10 + (name ? std::string(name).size() + 1 : 0) + (comment ? std::string(comment).size() + 1 : 0) +
           (hcrc ? 2 : 0);
}

// Random FASTA: `records` records named `prefix` and their number, of `bases` bases each in
// lines of 60.
inline std::string RandomFasta(unsigned seed, int records, int bases, const std::string& prefix) {
    std::mt19937 rng(seed);
    std::string text;
    for (int r = 0; r < records; r++) {
        text += ">" + prefix + std::to_string(r) + "\n";
        for (int i = 0; i < bases; i++) text += i % 61 == 60 ? '\n' : "ACGT"[rng() % 4];
        text += '\n';
    }
    return text;
}

// FASTA text in three members: a file name and a deflate block boundary in the first, none in
// the second (ISA-L takes both), a comment and a header CRC in the third (zlib takes it).
inline GzipSample ThreeMemberSample() {
    const std::string text = RandomFasta(41, 3, 3000, "r");
    const size_t third = text.size() / 3;
    GzipSample g;
    size_t flush = 0;
    const std::string a = text.substr(0, third), b = text.substr(third, third), c = text.substr(2 * third);
    const std::string first = GzipMember(a, "a.fa", nullptr, false, a.size() / 2, &flush);
    g.Add(first, a, HeaderBytes("a.fa", nullptr, false), flush);
    g.Add(GzipMember(b, nullptr, nullptr, false), b, HeaderBytes(nullptr, nullptr, false));
    g.Add(GzipMember(c, nullptr, "made here", true), c, HeaderBytes(nullptr, "made here", true));
    return g;
}

// FASTA text in BGZF members of `chunk` bytes of text, and the empty member that ends the file.
inline GzipSample BgzfSample(size_t chunk) {
    const std::string text = RandomFasta(43, 4, 1500, "b");
    GzipSample g;
    for (size_t at = 0; at < text.size(); at += chunk) {
        const std::string piece = text.substr(at, chunk);
        g.Add(Bgzf(piece, chunk), piece, 18);
    }
    g.Add(kBgzfEnd, "", 18);
    return g;
}

#endif
