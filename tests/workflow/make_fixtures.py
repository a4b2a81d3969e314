#!/usr/bin/env python3
"""Writes the small inputs of the workflow test into the folder given (deterministic).

edge.fa: records that test the split: blank lines before the first header, a header with
leading blanks and a description, a record with an N run and soft-masked bases, a record
without bases, one shorter than a window, one with CRLF line ends, two records of one name,
IUPAC letters, and a last header line without a line end. packed.fa.gz: the same,
gzip-compressed in two members. hollow.fa: records without bases only. short.fa: a query set of one long and one
too-short query. weights3.tab: a weight table for words of 3.
planted.fa: the planted-copy target of tests/tools/make_planted.py (chr1 with the query as read,
chr2 reverse complemented) and a record "small" of 2,000 bases holding an exact copy; small.fa:
that record alone, as a target of its own; query.fa and two.fa: the planted query, and it with
its reverse complement as two queries.
"""
import gzip
import os
import random
import subprocess
import sys

TOOLS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools")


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

    planted(out, rng)


def planted(out, rng):
    subprocess.run([sys.executable, os.path.join(TOOLS, "make_planted.py"), out], check=True)
    with open(os.path.join(out, "query.fa")) as f:
        query = "".join(f.read().split("\n")[1:])
    ground = bases(rng, 1000)
    small = ">small\n" + lines(ground[:500] + query + ground[500:], 60)
    with open(os.path.join(out, "small.fa"), "w") as f:
        f.write(small)
    with open(os.path.join(out, "target.fa")) as f:
        whole = f.read() + small
    os.unlink(os.path.join(out, "target.fa"))
    with open(os.path.join(out, "planted.fa"), "w") as f:
        f.write(whole)


if __name__ == "__main__":
    main()
