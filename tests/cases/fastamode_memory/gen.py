# A query of 3000 random bases, a target of 60 kb, and a weight table of ones for words of 11.
import random
import sys

rng = random.Random(6)
with open("q.fa", "w") as f:
    f.write(">q1\n" + "".join(rng.choice("ACGT") for _ in range(3000)) + "\n")
with open("t.fa", "w") as f:
    f.write(">t\n" + "".join(rng.choice("ACGT") for _ in range(60000)) + "\n")
with open("w11.tab", "w") as f:
    f.write("w\t0\t0" + "\t1" * 4 ** 11 + "\n")
