#!/usr/bin/env python3
"""Writes a target with one altered copy of a 1000-base query planted in each record, for the
table of what each scorer finds (bench/planted_scorers.sh). The sequence is the order-2 Markov
chain of tests/tools/make_planted.py (AT-rich, uneven transitions), so the background has the
kind of composition bias genomic DNA has. Writes DIR/query.fa, DIR/target.fa and DIR/plants.tsv
(record, start, end, strand, what was done to the copy). Deterministic.

usage: make_planted_variants.py DIR [RECORD_KB]"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tools"))
import make_planted as mp  # noqa: E402

mp.rng.seed(2323)


def shuffled_blocks(s, n):
    """s cut into n blocks of near-equal length, put together in a shuffled order."""
    cuts = [len(s) * i // n for i in range(n + 1)]
    blocks = [s[cuts[i]:cuts[i + 1]] for i in range(n)]
    order = list(range(n))
    while order == sorted(order):
        for i in range(n - 1, 0, -1):
            j = int(mp.rng.random() * (i + 1))
            order[i], order[j] = order[j], order[i]
    return "".join(blocks[i] for i in order)


def indels(s, rate):
    """Each base deleted, or followed by an inserted base, with probability rate / 2 each."""
    out = []
    for b in s:
        r = mp.rng.random()
        if r < rate / 2:
            continue
        out.append(b)
        if r < rate:
            out.append(mp.BASES[int(mp.rng.random() * 4)])
    return "".join(out)


VARIANTS = [
    ("exact", "+", lambda q: q),
    ("exact", "-", lambda q: q),
    ("5% substitutions", "+", lambda q: mp.mutate(q, 0.05)),
    ("10% substitutions", "+", lambda q: mp.mutate(q, 0.10)),
    ("10% substitutions", "-", lambda q: mp.mutate(q, 0.10)),
    ("20% substitutions", "+", lambda q: mp.mutate(q, 0.20)),
    ("20% substitutions", "-", lambda q: mp.mutate(q, 0.20)),
    ("30% substitutions", "+", lambda q: mp.mutate(q, 0.30)),
    ("5 shuffled blocks", "+", lambda q: shuffled_blocks(q, 5)),
    ("40 shuffled blocks", "+", lambda q: shuffled_blocks(q, 40)),
    ("5% indels", "+", lambda q: indels(q, 0.05)),
    ("none (control record)", ".", None),
]


def main():
    out = sys.argv[1]
    record = int(sys.argv[2]) * 1000 if len(sys.argv) > 2 else 100000
    query = mp.chain(1000)
    records, plants = [], []
    for i, (what, strand, change) in enumerate(VARIANTS):
        name = "rec%02d" % (i + 1)
        seq = mp.chain(record)
        if change is not None:
            copy = change(query)
            if strand == "-":
                copy = mp.revcomp(copy)
            start = record // 2 - 500
            seq = seq[:start] + copy + seq[start + 1000:]
            plants.append((name, start, start + len(copy), strand, what))
        records.append(mp.fasta(name, seq))
    with open(os.path.join(out, "query.fa"), "w") as f:
        f.write(mp.fasta("query", query))
    with open(os.path.join(out, "target.fa"), "w") as f:
        f.write("".join(records))
    with open(os.path.join(out, "plants.tsv"), "w") as f:
        for p in plants:
            f.write("%s\t%d\t%d\t%s\t%s\n" % p)


if __name__ == "__main__":
    main()
