# Gzip inputs for the cut table: the same FASTA text and the same count table, each packed two
# ways, then the places to cut them. cuts.tsv: sample, cut (bytes kept), where the cut falls,
# and what a reader must make of it ("whole" where whole members end, else "refused").
import random
import struct
import zlib

rng = random.Random(24)


def member(data, name=None, comment=None, hcrc=False, flush_at=None):
    """One gzip member; returns it, its header length and the offset of a full-flush block
    boundary in it (0 for none)."""
    flags = (8 if name else 0) | (16 if comment else 0) | (2 if hcrc else 0)
    head = b"\x1f\x8b\x08" + bytes([flags]) + b"\0\0\0\0\0\x03"
    if name:
        head += name + b"\0"
    if comment:
        head += comment + b"\0"
    if hcrc:
        head += struct.pack("<H", zlib.crc32(head) & 0xFFFF)
    d = zlib.compressobj(6, zlib.DEFLATED, -15)
    body, flush = b"", 0
    if flush_at is not None:
        body = d.compress(data[:flush_at]) + d.flush(zlib.Z_FULL_FLUSH)
        flush = len(head) + len(body)
        body += d.compress(data[flush_at:])
    else:
        body = d.compress(data)
    body += d.flush()
    tail = struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF)
    return head + body + tail, len(head), flush


def bgzf_block(data):
    d = zlib.compressobj(6, zlib.DEFLATED, -15)
    body = d.compress(data) + d.flush()
    head = b"\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0" + struct.pack("<H", 18 + len(body) + 8 - 1)
    return head + body + struct.pack("<II", zlib.crc32(data), len(data)), 18, 0


def multi(text):
    third = len(text) // 3
    a, b, c = text[:third], text[third:2 * third], text[2 * third:]
    return [(member(a, name=b"a", flush_at=len(a) // 2), "plain header, ISA-L on a file"),
            (member(b), "plain header, ISA-L on a file"),
            (member(c, comment=b"made here", hcrc=True), "comment and header CRC, zlib")]


def bgzf(text, chunk):
    blocks = [(bgzf_block(text[i:i + chunk]), "BGZF block") for i in range(0, len(text), chunk)]
    return blocks + [(bgzf_block(b""), "BGZF end block")]


def cuts(parts):
    """The cuts of the members laid end to end: header and trailer bytes, block boundaries ±1."""
    out, at = {}, 0
    for i, ((m, head, flush), _) in enumerate(parts, 1):
        for j in range(head):
            out.setdefault(at + j, f"member {i} header byte {j}")
        for j in range(8):
            out.setdefault(at + len(m) - 8 + j, f"member {i} trailer byte {j}")
        if flush:
            for d in (-1, 0, 1):
                out.setdefault(at + flush + d, f"member {i} deflate block boundary {d:+d}")
        at += len(m)
        out[at] = f"member {i} end"
        out.setdefault(at + 1, f"member {i} end +1")
        out.setdefault(at - 1, f"member {i} end -1")
    whole = set()
    at = 0
    for (m, _, _), _ in parts:
        at += len(m)
        whole.add(at)
    return {c: (w, "whole" if c in whole else "refused") for c, w in out.items() if 0 < c <= at}


seq = "".join(rng.choice("ACGT") for _ in range(2400))
fasta = "".join(f">r{r}\n" + "\n".join(seq[r * 800 + i:r * 800 + i + 60] for i in range(0, 800, 60)) + "\n"
                for r in range(3)).encode()
# Window rows of letter counts with a background row each, for the table form with words of 1.
rows = []
for j in range(60):
    w = seq[j * 40:j * 40 + 200]
    rows.append("w\t0\t200\t" + "\t".join(str(w.count(x)) for x in "ACGT") + "\n")
table = "".join(rows).encode()
open("bkg.tab", "w").write("".join(rows))
open("q.tab", "w").write("q\t0\t2400\t" + "\t".join(str(seq.count(x)) for x in "ACGT") + "\n")
open("q.fa", "w").write(">q\n" + seq[:1000] + "\n")

with open("cuts.tsv", "w") as f:
    for kind, text in (("fasta", fasta), ("table", table)):
        for form, parts in (("multi", multi(text)), ("bgzf", bgzf(text, len(text) // 3 + 1))):
            name = f"{kind}_{form}.gz"
            data = b"".join(m for (m, _, _), _ in parts)
            open(name, "wb").write(data)
            for i, (_, what) in enumerate(parts, 1):
                f.write(f"# {name} member {i}: {what}\n")
            for c, (where, want) in sorted(cuts(parts).items()):
                f.write(f"{name}\t{c}\t{where}\t{want}\n")
            # What may follow the last member: zero bytes, or whole members only.
            for key, extra, where, want in (("zeros", b"\0" * 16, "then 16 zero bytes", "whole"),
                                            ("zerostext", b"\0\0x", "then zero bytes and text", "refused"),
                                            ("text", b"text\n", "then text", "refused"),
                                            ("magic", b"\x1f", "then one byte of gzip magic", "refused")):
                tag = f"{kind}_{form}_{key}.gz"
                open(tag, "wb").write(data + extra)
                f.write(f"{tag}\t{len(data) + len(extra)}\t{where}\t{want}\n")
        open(f"{kind}.plain", "wb").write(text)
