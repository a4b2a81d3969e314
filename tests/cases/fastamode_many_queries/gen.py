# 300 random queries of 220 to 400 bases, a few of them copied from the target, and a target
# of two records. Deterministic.
import random

rng = random.Random(15)
target = ["".join(rng.choice("ACGT") for _ in range(n)) for n in (2600, 1400)]
with open("t.fa", "w") as f:
    for i, seq in enumerate(target):
        f.write(f">r{i + 1}\n" + "\n".join(seq[j:j + 70] for j in range(0, len(seq), 70)) + "\n")
with open("q.fa", "w") as f:
    for i in range(300):
        n = rng.randint(220, 400)
        if i % 7 == 0:
            at = rng.randrange(len(target[0]) - n)
            seq = target[0][at:at + n]
        else:
            seq = "".join(rng.choice("ACGT") for _ in range(n))
        f.write(f">q{i + 1}\n{seq}\n")
