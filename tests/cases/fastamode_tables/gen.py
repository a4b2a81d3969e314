"""Writes a deterministic query FASTA and target FASTA for the FASTA-form comparisons.
usage: gen.py SEED QUERY.fa TARGET.fa WEIGHTS K [LONG]

The target holds stretches copied (and lightly mutated) from the queries, random sequence of
another composition, a run of N longer than a window, soft-masked and IUPAC letters, a
homopolymer and a dinucleotide repeat (Markov contexts never seen), a record shorter than
200 bases and an empty record. WEIGHTS gets a weight table of 4^K random weights, 0 to 3.
With LONG, the target also begins with a record of LONG bases of such stretches, longer than
the pieces in which a record is read."""
import random
import sys

seed, qpath, tpath, wpath, k = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
long_len = int(sys.argv[6]) if len(sys.argv) > 6 else 0
rng = random.Random(seed)


def rand(n, weights=(1, 1, 1, 1)):
    return "".join(rng.choices("ACGT", weights=weights, k=n))


def mutate(s, rate):
    return "".join(rng.choice("ACGT") if rng.random() < rate else c for c in s)


def fasta(f, name, seq, width):
    f.write(">%s some description\n" % name)
    for i in range(0, len(seq), width):
        f.write(seq[i:i + width] + "\n")


q1 = rand(900)
q2 = rand(1200, (1, 2, 2, 1))
q3 = rand(150)  # shorter than 200 bases: never scored
with open(qpath, "w") as f:
    fasta(f, "q1", q1, 70)
    fasta(f, "q2", q2, 61)
    fasta(f, "q3", q3, 80)

a = (rand(1500, (3, 1, 1, 3)) + mutate(q1[100:700], 0.05) + rand(400) + "N" * 700 +
     mutate(q2[:500], 0.1) + rand(800))
a = a[:2000] + a[2000:2600].lower() + a[2600:]
a = a[:3100] + "".join(rng.choice("RYNacgt") if i % 37 == 0 else c for i, c in enumerate(a[3100:3500])) + a[3500:]
d = rand(600) + "A" * 450 + rand(300) + "AC" * 300 + q1[:400] + rand(350)
with open(tpath, "w") as f:
    if long_len:
        parts = []
        while sum(map(len, parts)) < long_len:
            r = rng.random()
            parts.append("N" * rng.randint(100, 2000) if r < 0.05 else
                         mutate(rng.choice((q1, q2)), 0.05) if r < 0.2 else rand(rng.randint(500, 20000)))
        fasta(f, "chrLong", "".join(parts)[:long_len], 60)
    fasta(f, "chrA", a, 60)
    fasta(f, "short", rand(150), 60)
    f.write(">empty\n")
    fasta(f, "chrD", d, 50)

with open(wpath, "w") as f:
    f.write("\t".join(["weights", "0", "0"] + [str(rng.randint(0, 3)) for _ in range(4 ** k)]) + "\n")
