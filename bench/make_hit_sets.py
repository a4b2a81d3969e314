#!/usr/bin/env python3
"""Writes the sets of bench/hits_calibration.sh into DIR, from the order-2 Markov chain of
tests/tools/make_planted.py: query.fa (a 1000-base query), planted_S.fa for S in 1..SETS (20
records of 10 kb, each with one copy of the query at 5000: substitution rates 0, 5, 10, 15 and
20% in turn, every other copy reverse complemented; the copies listed in planted_S.tsv),
free_S.fa (100 records of 50 kb, no copy), and the same planted sets of a low-complexity
query, tandem.fa (a 25-base unit 40 times): tandem_S.fa and tandem_S.tsv. Deterministic.

usage: make_hit_sets.py DIR [SETS]"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tools"))
import make_planted as mp  # noqa: E402

RATES = [0.0, 0.05, 0.10, 0.15, 0.20]


def main():
    out = sys.argv[1]
    sets = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    mp.rng.seed(2525)
    query = mp.chain(1000)
    with open(os.path.join(out, "query.fa"), "w") as f:
        f.write(mp.fasta("query", query))
    tandem = mp.chain(25) * 40
    with open(os.path.join(out, "tandem.fa"), "w") as f:
        f.write(mp.fasta("tandem", tandem))
    for s in range(1, sets + 1):
        planted(out, f"planted_{s}", f"p{s}", query)
        planted(out, f"tandem_{s}", f"t{s}", tandem)
        with open(os.path.join(out, f"free_{s}.fa"), "w") as f:
            for r in range(100):
                f.write(mp.fasta(f"f{s}_{r}", mp.chain(50000)))


def planted(out, name, prefix, query):
    """20 records of 10 kb, each with a copy of `query` at 5000."""
    with open(os.path.join(out, f"{name}.fa"), "w") as f, open(os.path.join(out, f"{name}.tsv"), "w") as t:
        for r in range(20):
            rate, minus = RATES[r % len(RATES)], (r // len(RATES)) % 2 == 1
            copy = mp.mutate(query, rate)
            if minus:
                copy = mp.revcomp(copy)
            seq = mp.chain(10000)
            seq = seq[:5000] + copy + seq[6000:]
            f.write(mp.fasta(f"{prefix}_{r}", seq))
            t.write(f"{prefix}_{r}\t5000\t6000\t{rate}\t{'-' if minus else '+'}\n")


main()
