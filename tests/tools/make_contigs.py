#!/usr/bin/env python3
"""Writes a fragmented-assembly fixture: query.fa (one 4000-base query, a locus) and
target.fa, an assembly of contigs drawn from order-2 Markov chains of three compositions: 24
contigs of 8-30 kb, 16 short ones of 270-400 bases, and the locus planted (2% of its bases
changed) across three contigs: the first 1500 bases end contig 'locus_left', bases 1500-2300
are the whole of the short contig 'locus_inner' (800 bases), the rest begins 'locus_right'.
Deterministic: only random.random() of a seeded generator is used.

usage: make_contigs.py DIR"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_planted as mp  # noqa: E402  (its chain and substitutions, driven by this generator)

mp.rng = random.Random(3030)
BASES = "ACGT"


def chain_model(at):
    """P(next | previous two) for a chain of AT share about `at`, with uneven dinucleotides."""
    trans = {}
    for a in BASES:
        for b in BASES:
            w = [at / 2, (1 - at) / 2, (1 - at) / 2, at / 2]
            w[BASES.index(b)] += 0.12 if a == b else 0.0
            w[BASES.index(a)] += 0.04
            t = sum(w)
            trans[a + b] = [x / t for x in w]
    return trans


MODELS = [chain_model(0.5), chain_model(0.62), chain_model(0.4)]


def chain(n, model):
    mp.TRANS = model
    return mp.chain(n)


mutate = mp.mutate
rng = mp.rng


def write(path, records):
    with open(path, "w") as f:
        for name, s in records:
            f.write(">" + name + "\n" + "".join(s[i:i + 70] + "\n" for i in range(0, len(s), 70)))


out = sys.argv[1]
query = chain(4000, MODELS[0])
copy = mutate(query, 0.02)
contigs = []
for i in range(24):
    contigs.append(("contig%02d" % (i + 1), chain(8000 + int(rng.random() * 22000), MODELS[i % 3])))
for i in range(16):
    contigs.append(("short%02d" % (i + 1), chain(270 + int(rng.random() * 131), MODELS[i % 3])))
contigs.insert(5, ("locus_left", chain(9000, MODELS[1]) + copy[:1500]))
contigs.insert(6, ("locus_inner", copy[1500:2300]))
contigs.insert(7, ("locus_right", copy[2300:] + chain(11000, MODELS[2])))
write(os.path.join(out, "query.fa"), [("locus", query)])
write(os.path.join(out, "target.fa"), contigs)
