"""Writes a file block-compressed as BGZF: gzip members of at most 65,280 input bytes, each
stating its compressed size in a 'BC' extra field, then the empty end-of-file member.
usage: make_bgzf.py IN OUT [LEVEL]   (LEVEL: zlib compression level, default 1)"""
import struct
import sys
import zlib

EOF_MEMBER = bytes.fromhex("1f8b08040000000000ff0600424302001b0003000000000000000000")


def member(data, level):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    body = c.compress(data) + c.flush()
    header = b"\x1f\x8b\x08\x04" + b"\x00" * 4 + b"\x00\xff" + struct.pack("<H", 6) + b"BC" + struct.pack("<HH", 2, 18 + len(body) + 8 - 1)
    return header + body + struct.pack("<II", zlib.crc32(data), len(data))


def main():
    src, out = sys.argv[1], sys.argv[2]
    level = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    with open(src, "rb") as f, open(out, "wb") as g:
        while True:
            data = f.read(65280)
            if not data:
                break
            g.write(member(data, level))
        g.write(EOF_MEMBER)


if __name__ == "__main__":
    main()
