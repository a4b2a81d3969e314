"""Writes the example of the FASTA form: examples/query.fa, two queries of 2000 bases, and
examples/target.fa, two records of random AT-rich sequence into which stretches of the queries
are copied with 1 base in 15 changed, so that the windows over them share the queries' words
and the score profile peaks there. chr2 also holds a run of N and a soft-masked stretch.
Deterministic: the same files on every run.
usage: python3 examples/make_example.py [DIRECTORY]"""
import os
import random
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
rng = random.Random(2024)


def rand(n, weights=(3, 2, 2, 3)):
    return "".join(rng.choices("ACGT", weights=weights, k=n))


def mutate(s, one_in):
    return "".join(rng.choice("ACGT".replace(c, "")) if rng.randrange(one_in) == 0 else c for c in s)


def write(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(">%s\n" % name)
            for i in range(0, len(seq), 60):
                f.write(seq[i:i + 60] + "\n")


gene_a = rand(2000, (1, 1, 1, 1))
gene_b = rand(2000, (2, 3, 3, 2))
write(os.path.join(out, "query.fa"), [("geneA", gene_a), ("geneB", gene_b)])

# (start, source) of each copied stretch; the rest is background.
chr1 = rand(80000)
for at, src in ((12000, gene_a[:1500]), (41000, gene_b[300:1800]), (63000, gene_a[500:2000])):
    chr1 = chr1[:at] + mutate(src, 15) + chr1[at + len(src):]
chr2 = rand(40000)
chr2 = chr2[:9000] + "N" * 2500 + chr2[11500:]
chr2 = chr2[:20000] + chr2[20000:24000].lower() + chr2[24000:]
chr2 = chr2[:28000] + mutate(gene_b[:1200], 15) + chr2[29200:]
write(os.path.join(out, "target.fa"), [("chr1", chr1), ("chr2", chr2)])
