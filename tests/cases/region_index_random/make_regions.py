#!/usr/bin/env python3
"""Writes regions.fa: 400 regions with planted overlaps in both orientations, copies, reverse
complements, starts of others, runs and repeats; dense.fa: 300 regions cut from one random
genome of 3,000 bases, each as read or reverse complemented, so that many pairs overlap; and
runs.fa: 300 regions of which a third start or end with a long run of A or T (fixed seed)."""
import random
rng = random.Random(42)
comp = str.maketrans("ACGT", "TGCA")
rc = lambda s: s.translate(comp)[::-1]
seqs = []
for i in range(400):
    k = rng.randrange(9) if seqs else 0
    a = rng.choice(seqs) if seqs else ""
    n = rng.randint(1, 120)
    rnd = lambda m: "".join(rng.choices("ACGT", k=m))
    if k == 0: s = rnd(n)
    elif k == 1: s = a[rng.randrange(len(a)):] + rnd(rng.randrange(40))
    elif k == 2: s = rnd(rng.randrange(40)) + rc(a[rng.randrange(len(a)):])
    elif k == 3: s = rnd(rng.randrange(40)) + a[:rng.randint(1, len(a))]
    elif k == 4: s = a
    elif k == 5: s = rc(a)
    elif k == 6: s = a[:rng.randint(1, len(a))]
    elif k == 7: s = rng.choice("ACGT") * n
    else:
        h = rnd(n // 2 + 1); s = h + rc(h)
    seqs.append(s or "A")
with open("regions.fa", "w") as f:
    for i, s in enumerate(seqs):
        f.write(f">r{i}\n{s}\n")

genome = "".join(rng.choices("ACGT", k=3000))
with open("dense.fa", "w") as f:
    for i in range(300):
        n = rng.randint(30, 200)
        start = rng.randrange(len(genome) - n)
        s = genome[start:start + n]
        f.write(f">d{i}\n{rc(s) if rng.random() < 0.5 else s}\n")
with open("runs.fa", "w") as f:
    for i in range(300):
        n = rng.randint(20, 200)
        s = "".join(rng.choices("ACGT", k=n))
        if i % 3 == 0:
            run = rng.choice("AT") * int(n * rng.uniform(0.5, 1.0))
            s = run + s[len(run):] if rng.random() < 0.5 else s[:n - len(run)] + run
        f.write(f">u{i}\n{s}\n")
