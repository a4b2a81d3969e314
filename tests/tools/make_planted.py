#!/usr/bin/env python3
"""Writes a planted-copy fixture: query.fa (one 1000-base query), two.fa (the query and its
reverse complement, as two queries) and target.fa (two records of
background from an order-2 Markov chain with AT-rich, uneven transitions). The query, drawn
from the same chain, is planted once as read into chr1 at 12000 and once reverse complemented
into chr2 at 20000, each copy with 3% of its bases changed. Deterministic: only
random.random() of a seeded generator is used.

usage: make_planted.py DIR"""
import os
import random
import sys

rng = random.Random(1616)
BASES = "ACGT"
# P(next | previous two bases): an uneven chain, as genomic DNA is.
TRANS = {}
for a in BASES:
    for b in BASES:
        w = [0.32, 0.18, 0.18, 0.32]
        w[BASES.index(b)] += 0.15 if a == b else 0.0
        w[BASES.index(a)] += 0.05
        t = sum(w)
        TRANS[a + b] = [x / t for x in w]


def pick(weights):
    r = rng.random()
    for i, w in enumerate(weights):
        r -= w
        if r < 0:
            return BASES[i]
    return BASES[-1]


def chain(n):
    s = ["A", "T"]
    while len(s) < n:
        s.append(pick(TRANS[s[-2] + s[-1]]))
    return "".join(s[:n])


def mutate(s, rate):
    out = list(s)
    for i in range(len(out)):
        if rng.random() < rate:
            out[i] = BASES[(BASES.index(out[i]) + 1 + int(rng.random() * 3)) % 4]
    return "".join(out)


def revcomp(s):
    return s[::-1].translate(str.maketrans("ACGT", "TGCA"))


def fasta(name, seq):
    return ">" + name + "\n" + "".join(seq[i:i + 60] + "\n" for i in range(0, len(seq), 60))


def main():
    out = sys.argv[1]
    query = chain(1000)
    chr1, chr2 = chain(40000), chain(30000)
    chr1 = chr1[:12000] + mutate(query, 0.03) + chr1[13000:]
    chr2 = chr2[:20000] + mutate(revcomp(query), 0.03) + chr2[21000:]
    with open(os.path.join(out, "query.fa"), "w") as f:
        f.write(fasta("planted", query))
    with open(os.path.join(out, "two.fa"), "w") as f:  # the query as read and reverse complemented
        f.write(fasta("planted", query) + fasta("planted_rc", revcomp(query)))
    with open(os.path.join(out, "target.fa"), "w") as f:
        f.write(fasta("chr1", chr1) + fasta("chr2", chr2))


if __name__ == "__main__":
    main()
