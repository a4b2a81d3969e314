"""Writes query.fa (1000 random bases with (CAG)40 at 400), plain.fa (1000 random bases) and
target.fa (20000 random bases, none from the queries, with (CAG)60 at 9000)."""
import random

rng = random.Random(77)


def rand(n):
    return "".join(rng.choice("ACGT") for _ in range(n))


query = rand(400) + "CAG" * 40 + rand(480)
target = rand(9000) + "CAG" * 60 + rand(10820)
open("query.fa", "w").write(">q\n" + query + "\n")
open("plain.fa", "w").write(">p\n" + rand(1000) + "\n")
open("target.fa", "w").write(">chr\n" + target + "\n")
