"""Checks that each file named is BGZF: gzip members each with a BC extra field giving its size,
of at most 64 KB, text of at most 65,280 bytes each, CRC and length right, and the empty member
last. Prints the number of members with text per file."""
import struct
import sys
import zlib

for path in sys.argv[1:]:
    data = open(path, "rb").read()
    at, blocks, last_empty = 0, 0, False
    while at < len(data):
        id1, id2, cm, flg, _, _, _, xlen = struct.unpack_from("<BBBBIBBH", data, at)
        assert (id1, id2, cm, flg, xlen) == (31, 139, 8, 4, 6), (path, at)
        si1, si2, slen, bsize = struct.unpack_from("<BBHH", data, at + 12)
        assert (si1, si2, slen) == (66, 67, 2), (path, at)
        size = bsize + 1
        assert size <= 65536, (path, at, size)
        d = zlib.decompressobj(-15)
        text = d.decompress(data[at + 18:at + size - 8])
        assert d.eof and not d.unused_data, (path, at)
        crc, isize = struct.unpack_from("<II", data, at + size - 8)
        assert crc == zlib.crc32(text) and isize == len(text) <= 65280, (path, at)
        last_empty = not text
        blocks += bool(text)
        at += size
    assert at == len(data) and last_empty, (path, "no end-of-file member")
    print(f"  {path}: BGZF, {blocks} block{'s' if blocks != 1 else ''} and the end-of-file member")
