"""Writes the inputs of the warning cases: q.fa (a 600-base random query), nog.fa (1000 bases
without G, then 1000 random bases), noaa.fa (records of random bases, some without the word AA),
rep.fa (a 50-base unit repeated: every window of 500 shifted by 50 is the same) and weight
tables of ones and of zeros."""
import random

rng = random.Random(99)


def rand(n, letters="ACGT"):
    return "".join(letters[int(rng.random() * len(letters))] for _ in range(n))


def without_aa(n):
    s = ""
    while len(s) < n:
        c = rand(1)
        if not (c == "A" and s.endswith("A")):
            s += c
    return s


with open("q.fa", "w") as f:
    f.write(">q\n" + rand(600) + "\n")
with open("nog.fa", "w") as f:
    f.write(">nog\n" + rand(1000, "ACT") + rand(1000) + "\n")
with open("noaa.fa", "w") as f:
    for i in range(6):
        f.write(f">r{i}\n" + (without_aa(700) if i % 2 else rand(700)) + "\n")
with open("rep.fa", "w") as f:
    f.write(">rep\n" + rand(50) * 40 + "\n")
for k in (2, 9):
    for name, w in (("ones", "1"), ("zeros", "0")):
        with open(f"{name}{k}.tab", "w") as f:
            f.write("w\t0\t0\t" + "\t".join([w] * 4 ** k) + "\n")
