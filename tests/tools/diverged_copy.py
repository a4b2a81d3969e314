"""Writes query.fa (1000 random bases) and target.fa (one record of 30000 random bases of
the same composition with a copy of the query planted at 14000, reverse complemented, a
share RATE of its bases substituted). Deterministic for a SEED.
usage: diverged_copy.py SEED RATE"""
import random
import sys

rng = random.Random(int(sys.argv[1]))
rate = float(sys.argv[2])


def rand(n):
    return "".join(rng.choice("ACGT") for _ in range(n))


def substitute(s):
    return "".join(rng.choice([b for b in "ACGT" if b != c]) if rng.random() < rate else c for c in s)


def revcomp(s):
    return s[::-1].translate(str.maketrans("ACGT", "TGCA"))


def fasta(path, name, seq):
    with open(path, "w") as f:
        f.write(">%s\n" % name)
        for i in range(0, len(seq), 70):
            f.write(seq[i:i + 70] + "\n")


query = rand(1000)
target = rand(30000)
target = target[:14000] + revcomp(substitute(query)) + target[15000:]
fasta("query.fa", "q", query)
fasta("target.fa", "chr", target)
