"""Writes q.fa (three queries) and t.fa: a record of many batches of windows, longer than the
pieces in which a record is read, with runs of N,
then many records shorter than a batch, some shorter than a window, one empty."""
import random

rng = random.Random(11)


def rand(n):
    return "".join(rng.choice("ACGT") for _ in range(n))


queries = [rand(800), rand(1500), rand(400)]
with open("q.fa", "w") as f:
    for i, q in enumerate(queries):
        f.write(">query%d\n%s\n" % (i + 1, q))
big = []
while sum(map(len, big)) < 600000:
    r = rng.random()
    big.append("N" * rng.randint(50, 900) if r < 0.1 else rng.choice(queries)[:rng.randint(100, 400)] if r < 0.3 else rand(rng.randint(200, 3000)))
with open("t.fa", "w") as f:
    seq = "".join(big)
    f.write(">big\n" + "\n".join(seq[i:i + 60] for i in range(0, len(seq), 60)) + "\n")
    for i in range(60):
        f.write(">small%d\n%s\n" % (i, rand(rng.randint(0, 1200)) if i != 30 else ""))
