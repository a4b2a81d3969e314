"""Writes a deterministic random FASTA for the benchmarks: RECORDS records adding up to
MEGABASES million bases, LINE bases a line (default 60; 0: each record on one line), with runs
of N and soft-masked (lower-case) stretches.
usage: make_fasta.py MEGABASES RECORDS OUT [LINE]"""
import random
import sys

megabases, nrecords, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
width = int(sys.argv[4]) if len(sys.argv) > 4 else 60
rng = random.Random(12345)
upper = bytes.maketrans(bytes(range(256)), bytes(b"ACGT"[i % 4] for i in range(256)))
lower = bytes.maketrans(b"ACGT", b"acgt")
per_record = megabases * 1000000 // nrecords
with open(out, "wb") as f:
    for r in range(nrecords):
        seq = bytearray()
        for at in range(0, per_record, 100000000):  # randbytes takes at most about 2^28 bytes
            seq += rng.randbytes(min(100000000, per_record - at)).translate(upper)
        for _ in range(per_record // 200000):  # about 5 N runs and 5 masked stretches per Mb
            at = rng.randrange(per_record)
            end = min(per_record, at + rng.randint(100, 20000))
            seq[at:end] = b"N" * (end - at)
            at = rng.randrange(per_record)
            end = min(per_record, at + rng.randint(100, 5000))
            seq[at:end] = bytes(seq[at:end]).translate(lower)
        f.write(b">chr%d benchmark record\n" % (r + 1))
        if width > 0:
            f.write(b"\n".join(seq[i:i + width] for i in range(0, len(seq), width)))
        else:
            f.write(seq)
        f.write(b"\n")
