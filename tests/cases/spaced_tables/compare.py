"""Spaced-word tables from wordcount fed to the table form score every window as the FASTA
form does with the same pattern, for every scorer; and the FASTA form's score with several
patterns is the sum of its scores with each pattern alone.

The query holds two records (one with a run of N); the target, two records: one with a
stretch copied from the first query with 25% of its bases substituted, a run of N shorter than a window and sequence
of another composition, and one shorter than a window."""
import random
import subprocess
import sys

rng = random.Random(31)
PROGRAMS = ["wordscan", "wordscan_masked", "wordscan_masked_mean"]
CONFIGS = [("11000101011", 500, 50), ("1101", 300, 120), ("10110000010011", 400, 400)]


def rand(n, weights=(1, 1, 1, 1)):
    return "".join(rng.choices("ACGT", weights=weights, k=n))


def write_fasta(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(">%s\n" % name)
            for i in range(0, len(seq), 60):
                f.write(seq[i:i + 60] + "\n")


q1, q2 = rand(900), rand(400) + "N" * 30 + rand(500, (3, 1, 1, 3))
copy = "".join(rng.choice("ACGT") if rng.random() < 0.25 else c for c in q1)
write_fasta("q.fa", [("q1", q1), ("q2", q2)])
write_fasta("t.fa", [("t1", rand(3000) + copy + rand(1000) + "N" * 150 + rand(2500, (1, 3, 3, 1))),
                     ("t2", rand(350))])


def run(args):
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(args), r.stderr))
    return r.stdout


def scores(text):
    """Per track (name), the score texts of its lines."""
    out, cur = {}, None
    for line in text.splitlines():
        if line.startswith("track "):
            cur = line.split('name="')[1].split('"')[0]
            out[cur] = []
        else:
            out[cur].append(line.split("\t")[3])
    return out


for pattern, w, s in CONFIGS:
    k = pattern.count("1")
    with open("w.tab", "w") as f:
        f.write("w\t0\t0\t" + "\t".join(str(rng.randrange(4)) for _ in range(4 ** k)) + "\n")
    run(["wordcount", "--spaced", pattern, "-o", "q.k", "q.fa"])
    run(["wordcount", "-o", "q.m", "1", "q.fa"])
    run(["wordcount", "--spaced", pattern, "-w", str(w), "-s", str(s), "-o", "t.k", "t.fa"])
    run(["wordcount", "-w", str(w), "-s", str(s), "-o", "t.m", "1", "t.fa"])
    qk, qm = open("q.k").readlines(), open("q.m").readlines()
    for prog in PROGRAMS:
        weights = [] if prog == "wordscan" else ["--weights", "w.tab"]
        fasta = scores(run([prog, "--spaced", pattern, "--query", "q.fa", "--target", "t.fa",
                            "-w", str(w), "-s", str(s)] + weights))
        for i, name in enumerate(["q1", "q2"]):
            open("one.k", "w").write(qk[i])
            open("one.m", "w").write(qm[i])
            table = run([prog, "one.k", "t.k", "one.m", "t.m", "1", str(k), "1", str(s)] + weights[1:])
            want = [l.split(" ")[1] for l in table.splitlines() if " " in l and l.split(" ")[0].isdigit()]
            got = fasta[name]
            nonzero = sum(x != "0.0000" for x in got)
            print("%s %s W %d S %d query %s: %d windows, %d nonzero: %s" % (
                prog, pattern, w, s, name, len(got), nonzero, "same" if got == want else "DIFFER"))

# Several patterns: the sum of the patterns' scores, each alone.
patterns = ["10001100100101", "10110000010011", "11000101011"]
common = ["--query", "q.fa", "--target", "t.fa", "-w", "500", "-s", "50", "--digits", "17"]
together = scores(run(["wordscan", "--spaced", ",".join(patterns)] + common))
alone = [scores(run(["wordscan", "--spaced", p] + common)) for p in patterns]
for name in ["q1", "q2"]:
    sums = [sum(float(a[name][i]) for a in alone) for i in range(len(together[name]))]
    worst = max(abs(float(t) - s) for t, s in zip(together[name], sums))
    print("three patterns, query %s: %d windows, the sum of the patterns' scores to within 1e-15: %s" % (
        name, len(sums), worst <= 1e-15))
