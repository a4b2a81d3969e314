"""Writes a random FASTA (N runs, both cases, other IUPAC letters) and the tables that
counting every window and every record from scratch gives."""
import random

K_WINDOWS, W, S = 3, 1000, 300
K_RECORDS = 5
CODE = {"A": 0, "C": 1, "G": 2, "T": 3}


def sequence(rng, n):
    out = []
    while len(out) < n:
        r = rng.random()
        if r < 0.01:
            out.extend("N" * rng.randint(1, 300))
        elif r < 0.02:
            out.append(rng.choice("RYKMSWn"))
        else:
            out.append(rng.choice("ACGTacgt"))
    return "".join(out[:n])


def counts(seq, k):
    c = [0] * (4 ** k)
    for p in range(len(seq) - k + 1):
        word = seq[p:p + k].upper()
        if all(b in CODE for b in word):
            index = 0
            for b in word:
                index = index * 4 + CODE[b]
            c[index] += 1
    return c


def row(name, start, length, c):
    return "\t".join([name, str(start), str(length)] + [str(x) for x in c]) + "\n"


rng = random.Random(20240611)
records = [("big", sequence(rng, 60000)), ("mid", sequence(rng, 2500)), ("tiny", sequence(rng, 700)),
           # one word held more often than 16 bits count, one just below, a record shorter than k
           ("polyA", "A" * 40000 + "a" * 30000), ("polyC", "C" * 61440), ("short", "ACGT")]
with open("big.fa", "w") as f:
    for name, seq in records:
        f.write(f">{name} random\n")
        for at in range(0, len(seq), 61):
            f.write(seq[at:at + 61] + "\n")
with open("want_windows.tsv", "w") as f:
    for name, seq in records:
        if len(seq) < W:
            f.write(row(name, 0, len(seq), counts(seq, K_WINDOWS)))
        for start in range(0, len(seq) - W + 1, S):
            f.write(row(name, start, W, counts(seq[start:start + W], K_WINDOWS)))
with open("want_records.tsv", "w") as f:
    for name, seq in records:
        f.write(row(name, 0, len(seq), counts(seq, K_RECORDS)))
