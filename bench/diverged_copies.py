#!/usr/bin/env python3
"""Builds the fixtures of bench/diverged_copies.sh in DIR and, after the scans, tallies them.

  diverged_copies.py make DIR COPIES     query.fa; level_<r>.fa, plants_<r>.tsv for every
                                         substitution level; control.fa
  diverged_copies.py tally DIR COPIES METHODS...

The query: 1000 bases of a real Klebsiella contig, dinucleotide-shuffled, so that it keeps
the composition of the assemblies but has no homologue in them. Each level's target: COPIES
records, each a 100-kb stretch of a random contig of the four assemblies of kaptive-example
(from a random place) with one copy of the query planted at a random place on a random
strand, that share of its bases substituted (every substituted base becomes one of the three
others). The control: the same stretches dinucleotide-shuffled, without copies.
Deterministic: one seeded generator."""
import glob
import gzip
import math
import os
import random
import re
import statistics
import sys

LEVELS = (20, 25, 30, 35, 40)
CALIBRATION_QUERIES = 10
STRETCH = 100000
rng = random.Random(3131)


def contigs():
    out = []
    for path in sorted(glob.glob("/usr/share/doc/kaptive/examples/*.fasta.gz")):
        seq = None
        for line in gzip.open(path, "rt"):
            if line.startswith(">"):
                seq = []
                out.append(seq)
            else:
                seq.append(line.strip().upper())
    return ["".join(s) for s in out]


def dinucleotide_shuffle(s):
    """A random sequence with exactly the dinucleotide counts of s (a random Eulerian walk
    whose last exits from each base form a tree towards the last base)."""
    s = "".join(c for c in s if c in "ACGT")
    if len(s) < 3:
        return s
    edges = {a: [] for a in "ACGT"}
    for a, b in zip(s, s[1:]):
        edges[a].append(b)
    last = s[-1]
    while True:
        # A random last exit for every base but the last one; they must all lead to it.
        exits = {a: rng.choice(edges[a]) for a in "ACGT" if a != last and edges[a]}
        ok = True
        for a in exits:
            seen, v = set(), a
            while v != last and v not in seen:
                seen.add(v)
                v = exits.get(v, v)
                if v not in exits and v != last:
                    ok = False
                    break
            ok = ok and v == last
        if ok:
            break
    order = {}
    for a in "ACGT":
        rest = list(edges[a])
        if a in exits:
            rest.remove(exits[a])
        rng.shuffle(rest)
        order[a] = rest + ([exits[a]] if a in exits else [])
    out, v = [s[0]], s[0]
    for _ in range(len(s) - 1):
        v = order[v].pop(0)
        out.append(v)
    return "".join(out)


def revcomp(s):
    return s[::-1].translate(str.maketrans("ACGT", "TGCA"))


def substitute(s, rate):
    return "".join(rng.choice([b for b in "ACGT" if b != c]) if rng.random() < rate else c for c in s)


def write_fasta(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(">%s\n" % name)
            for i in range(0, len(seq), 80):
                f.write(seq[i:i + 80] + "\n")


def make(d, copies):
    long = [c for c in contigs() if len(c) >= STRETCH + 2000 and c.count("N") == 0]
    source = rng.choice(long)
    at = rng.randrange(len(source) - 1000)
    query = dinucleotide_shuffle(source[at:at + 1000])
    write_fasta(os.path.join(d, "query.fa"), [("query", query)])
    stretches = []
    for i in range(copies):
        c = rng.choice(long)
        start = rng.randrange(len(c) - STRETCH)
        stretches.append(c[start:start + STRETCH])
    for level in LEVELS:
        records, plants = [], []
        for i, s in enumerate(stretches):
            copy = substitute(query, level / 100)
            strand = rng.choice("+-")
            if strand == "-":
                copy = revcomp(copy)
            at = rng.randrange(STRETCH - 1000)
            records.append(("s%d" % i, s[:at] + copy + s[at + 1000:]))
            plants.append("s%d\t%d\t%d\t%s\n" % (i, at, at + 1000, strand))
        write_fasta(os.path.join(d, "level_%d.fa" % level), records)
        with open(os.path.join(d, "plants_%d.tsv" % level), "w") as f:
            f.writelines(plants)
    write_fasta(os.path.join(d, "control.fa"), [("c%d" % i, dinucleotide_shuffle(s)) for i, s in enumerate(stretches)])
    # Queries for the calibration on the control: the query and nine more made as it was.
    more = []
    for i in range(CALIBRATION_QUERIES - 1):
        c = rng.choice(long)
        at = rng.randrange(len(c) - 1000)
        more.append(("query%d" % (i + 2), dinucleotide_shuffle(c[at:at + 1000])))
    write_fasta(os.path.join(d, "control_queries.fa"), [("query", query)] + more)


def intervals(path, blast):
    """Hits as (record, start, end): a hits BED, or blastn's tabular output."""
    out = []
    for line in open(path):
        if line.startswith("#"):
            continue
        f = line.split("\t")
        if blast:
            a, b = int(f[1]), int(f[2])
            out.append((f[0], min(a, b) - 1, max(a, b)))
        else:
            out.append((f[0], int(f[1]), int(f[2])))
    return out


def windows_at_or_above(path, z):
    scores = [float(l.split("\t")[3]) for l in open(path) if not l.startswith("track")]
    med = statistics.median(scores)
    mad = statistics.median(abs(s - med) for s in scores) * 1.4826
    return sum(1 for s in scores if mad > 0 and (s - med) / mad >= z), len(scores)


def calibrated_windows_at_or_above(d, m):
    """The control's windows at calibrated z >= 4, from its z track (z (b) of every window) and
    its hits: a window's calibrated z rises with its z (b), so the windows at calibrated z 4 are
    those whose z (b) reaches some threshold t, above the z (b) of every window outside the hits
    and at most the z (b) of each hit's best window. The count is exact when both bounds give the
    same windows, else given as the range."""
    hits = [(l.split("\t")[0], int(l.split("\t")[1]), int(l.split("\t")[2]), float(l.split("\t")[9]))
            for l in open(os.path.join(d, "%s_control.hits" % m)) if not l.startswith("#")]
    windows = []
    for l in open(os.path.join(d, "%s_control.z" % m)):
        if l.startswith("track"):
            continue
        f = l.split("\t")
        windows.append((f[0], int(f[1]), int(f[2]), float(f[3])))
    if not hits:
        return "0", len(windows)
    inside = lambda w: any(h[0] == w[0] and h[1] <= w[1] and w[2] <= h[2] for h in hits)
    above = max([w[3] for w in windows if not inside(w)] or [-math.inf])
    best = min(h[3] for h in hits)
    low = sum(1 for w in windows if w[3] >= best)
    high = sum(1 for w in windows if w[3] > above)
    return ("%d" % low if low == high else "%d-%d" % (low, high)), len(windows)


def tally(d, copies, methods):
    print("| words | " + " | ".join("%d%%" % l for l in LEVELS) + " | hits in the control |"
          " control windows at z >= 4 (a normal tail promises) |")
    print("|---|" + "---|" * (len(LEVELS) + 2))
    for m in methods:
        blast = m == "blastn"
        cells = []
        for level in LEVELS:
            hits = intervals(os.path.join(d, "%s_%d.hits" % (m, level)), blast)
            found = 0
            for line in open(os.path.join(d, "plants_%d.tsv" % level)):
                rec, s, e, _ = line.split("\t")
                found += any(h[0] == rec and h[1] < int(e) and h[2] > int(s) for h in hits)
            cells.append("%d of %d" % (found, copies))
        false = len(intervals(os.path.join(d, "%s_control.hits" % m), blast))
        if blast:
            tail = "-"
        elif m.endswith("null"):
            n, total = calibrated_windows_at_or_above(d, m)
            tail = "%s of %d (%.1f)" % (n, total, total * 3.167e-5)
        else:
            n, total = windows_at_or_above(os.path.join(d, "%s_control.bedGraph" % m), 4)
            tail = "%d of %d (%.1f)" % (n, total, total * 3.167e-5)
        print("| %s | %s | %d | %s |" % (m, " | ".join(cells), false, tail))


def calibration(d, methods):
    zs = ["3", "3.5", "4"]
    print("| words | " + " | ".join("z >= %s" % z for z in zs) + " |")
    print("|---|" + "---|" * len(zs))
    for m in methods:
        cells = []
        for z in zs:
            hits = intervals(os.path.join(d, "%s_calibration_%s.hits" % (m, z)), False)
            at = sum((e - s) // 500 for _, s, e in hits)
            err = open(os.path.join(d, "%s_calibration_%s.err" % (m, z))).read()
            windows = sum(int(n) for n in re.findall(r"over (\d+) windows", err))
            promise = windows * 0.5 * math.erfc(float(z) / math.sqrt(2))
            cells.append("%d (%.1f)" % (at, promise))
        print("| %s | %s |" % (m, " | ".join(cells)))
    print("windows of the control, summed over the %d queries: %d" % (CALIBRATION_QUERIES, windows))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "calibration":
        calibration(sys.argv[2], sys.argv[3:])
    else:
        tally(sys.argv[2], int(sys.argv[3]), sys.argv[4:])
