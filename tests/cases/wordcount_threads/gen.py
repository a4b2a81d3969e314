"""A FASTA of records that a threaded count cuts up: one of 2.6 Mb (more than two batches of
text, so words cross the pieces' ends), lines of changing widths with CR LF and blanks in
them, runs of N, lower case, an empty record and many short ones."""
import random

r = random.Random(7)
with open("mixed.fa", "w", newline="") as f:
    def record(name, n):
        f.write(">%s\n" % name)
        left = n
        while left > 0:
            w = min(left, r.choice([1, 7, 60, 61, 80, 1000, 70000]))
            s = "".join(r.choice("ACGTACGTacgtN") if r.random() < 0.02 else r.choice("ACGT") for _ in range(w))
            end = r.choice(["\n", "\r\n", " \n", "\n\n"])
            f.write(s + end)
            left -= w
    record("long", 2600000)
    record("empty", 0)
    for i in range(300):
        record("short%d" % i, r.randint(1, 3000))
    record("tail", 1200000)
