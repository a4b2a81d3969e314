"""Writes q.fa (two queries, one name with XML markup characters) and t.fa (a record with
more windows than the plot has columns, a short one, one of a single window, an empty one)."""
import random

rng = random.Random(5)


def rand(n):
    return "".join(rng.choice("ACGT") for _ in range(n))


q1, q2 = rand(900), rand(700)
with open("q.fa", "w") as f:
    f.write(">q&1 first\n%s\n>q2\n%s\n" % (q1, q2))
long = "".join(q1 if i % 7 == 3 else rand(900) for i in range(40))
with open("t.fa", "w") as f:
    f.write(">chr<A>\"x\"\n%s\n>plain\n%s\n>one\n%s\n>empty\n" % (long, rand(2000) + q2 + rand(2000), rand(180)))

# Many records and many queries with long names of the kind RefSeq gives: the cap on panels,
# the shared scale and the legend's layout.
names = ["NM_001276326.1", "XM_017002421.2_isoform_X1", "q", "NR_046018.2", "NM_000546.6",
         "ENST00000269305.9", "LOC105378947", "NM_001126112.3_transcript"]
with open("many_q.fa", "w") as f:
    for n in names:
        f.write(">%s\n%s\n" % (n, rand(300)))
with open("many_t.fa", "w") as f:
    for i in range(12):
        f.write(">rec%d\n%s\n" % (i, rand(300 + 100 * i)))
