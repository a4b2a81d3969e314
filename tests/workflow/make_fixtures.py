#!/usr/bin/env python3
"""Writes the small inputs of the workflow test into the folder given (deterministic).

edge.fa: records that test the split: blank lines before the first header, a header with
leading blanks and a description, a record with an N run and soft-masked bases, a record
without bases, one shorter than a window, one with CRLF line ends, two records of one name,
IUPAC letters, and a last header line without a line end. packed.fa.gz: the same,
gzip-compressed in two members. hollow.fa: records without bases only. short.fa: a query set of one long and one
too-short query. weights3.tab: a weight table for words of 3.
"""
import gzip
import os
import random
import sys


def bases(rng, n, alphabet="ACGT"):
    return "".join(rng.choice(alphabet) for _ in range(n))


def lines(seq, width, end="\n"):
    return "".join(seq[i:i + width] + end for i in range(0, len(seq), width))


def main():
    out = sys.argv[1]
    rng = random.Random(10)
    a = bases(rng, 1500)
    text = "\n  \n"
    text += ">  alpha first record\n" + lines(a[:700] + "N" * 300 + a[700:].lower(), 61)
    text += ">empty\n"
    text += ">tiny\n" + lines(bases(rng, 150), 70)
    text += ">crlf\r\n" + lines(bases(rng, 900), 50, "\r\n")
    text += ">alpha\n" + lines(bases(rng, 640) + "RYKM" + bases(rng, 400), 80)
    text += ">last"
    with open(os.path.join(out, "edge.fa"), "w", newline="") as f:
        f.write(text)
    raw = text.encode()
    with open(os.path.join(out, "packed.fa.gz"), "wb") as f:
        f.write(gzip.compress(raw[:2000]) + gzip.compress(raw[2000:]))
    with open(os.path.join(out, "hollow.fa"), "w") as f:
        f.write(">none\n>nothing at all\n")
    with open(os.path.join(out, "short.fa"), "w") as f:
        f.write(">long\n" + lines(a[200:1400], 60) + ">brief\n" + lines(a[:150], 60))
    with open(os.path.join(out, "weights3.tab"), "w") as f:
        f.write("weights\t0\t0\t" + "\t".join(str(rng.randint(0, 9)) for _ in range(64)) + "\n")


if __name__ == "__main__":
    main()
