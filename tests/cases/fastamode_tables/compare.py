"""Holds the FASTA form of every scorer against the table form fed with wordcount tables.

For every configuration it generates a query and a target FASTA, makes the four tables with
wordcount (the query's rows split into one table per query record), runs the positional form
once per query and the FASTA form once, and compares every window: record, start and end
against the window table's fields, the score text against the table form's. Where the table
form stops at a window (no background counts, a singular matrix) the FASTA form must print
0.0000 for it; the table form is then run again from the next window on."""
import os
import subprocess
import sys

CONFIGS = [  # seed, k, background word length, W, S, length of a long first record
    (1, 4, 1, 300, 50, 0),
    (2, 6, 1, 500, 50, 0),
    (3, 3, 2, 250, 40, 0),
    (4, 6, 4, 500, 50, 0),
    (5, 2, 3, 200, 70, 0),
    (6, 3, 1, 400, 350, 700000),
    (7, 2, 2, 300, 1000, 900000),
]
PROGRAMS = ["wordscan", "wordscan_masked", "wordscan_masked_mean"]


def run(args):
    return subprocess.run(args, capture_output=True, text=True)


def lines(path):
    with open(path) as f:
        return f.read().splitlines(keepends=True)


def table_scores(prog, qk, qm, wk, wm, k, m, s, extra):
    """The score text the table form gives every window row, or None where it stops."""
    rows_k, rows_m = lines(wk), lines(wm)
    scores, stops, pos = [], {}, 0
    while pos < len(rows_k):
        with open("rest.k", "w") as f:
            f.writelines(rows_k[pos:])
        with open("rest.m", "w") as f:
            f.writelines(rows_m[pos:])
        r = run([prog, qk, "rest.k", qm, "rest.m", "1", str(k), str(m), str(s)] + extra)
        printed = [l.split(" ") for l in r.stdout.splitlines()]
        printed = [p[1] for p in printed if len(p) == 2 and p[0].lstrip("-").isdigit()]
        scores += printed
        pos += len(printed)
        if r.returncode == 0:
            break
        out, err = r.stdout.strip().splitlines(), r.stderr.strip().splitlines()
        why = out[-1] if out and out[-1].startswith("Singular") else err[-1]
        stops[why] = stops.get(why, 0) + 1
        scores.append(None)
        pos += 1
    return scores, stops


def fasta_tracks(text):
    tracks, cur = {}, None
    for line in text.splitlines():
        if line.startswith("track "):
            cur = line.split('name="')[1].split('"')[0]
            tracks[cur] = []
        else:
            tracks[cur].append(line.split("\t"))
    return tracks


def main():
    for seed, k, m, w, s, long_len in CONFIGS:
        subprocess.run([sys.executable, "gen.py", str(seed), "q.fa", "t.fa", "w.tab", str(k), str(long_len)],
                       check=True)
        for name, args in (("q.k", [str(k), "q.fa"]), ("q.m", [str(m), "q.fa"]),
                           ("t.k", ["-w", str(w), "-s", str(s), str(k), "t.fa"]),
                           ("t.m", ["-w", str(w), "-s", str(s), str(m), "t.fa"])):
            subprocess.run(["wordcount", "-o", name] + args, check=True)
        queries = []
        for i, (rk, rm) in enumerate(zip(lines("q.k"), lines("q.m"))):
            queries.append(rk.split("\t")[0])
            with open("q%d.k" % i, "w") as f:
                f.write(rk)
            with open("q%d.m" % i, "w") as f:
                f.write(rm)
        windows = [l.rstrip("\n").split("\t")[:3] for l in lines("t.k")]
        for prog in PROGRAMS:
            extra = [] if prog == "wordscan" else ["w.tab"]
            f = run([prog, "--query", "q.fa", "--target", "t.fa", "-k", str(k), "-m", str(m),
                     "-w", str(w), "-s", str(s)] + (["--weights", "w.tab"] if extra else []))
            label = "seed %d k %d m %d W %d S %d %s" % (seed, k, m, w, s, prog)
            if f.returncode != 0:
                print(label + ": FASTA form failed: " + f.stderr)
                continue
            tracks = fasta_tracks(f.stdout)
            if list(tracks) != queries:
                print(label + ": tracks %s, queries %s" % (list(tracks), queries))
                continue
            for i, q in enumerate(queries):
                want, stops = table_scores(prog, "q%d.k" % i, "q%d.m" % i, "t.k", "t.m", k, m, s, extra)
                got = tracks[q]
                bad, n = [], 0
                for row, score in zip(windows, want):
                    if row[2] == "0":
                        continue  # a record without bases has no line
                    expect = [row[0], row[1], str(int(row[1]) + int(row[2])),
                              "0.0000" if score is None else score]
                    line = got[n] if n < len(got) else None
                    n += 1
                    if line != expect:
                        bad.append("%s: want %s" % (line, expect))
                if n != len(got) or len(want) != len(windows):
                    bad.append("%d FASTA lines, %d table rows, %d scored" % (len(got), len(windows), len(want)))
                scored = sum(1 for x in got if x[3] != "0.0000")
                stop_text = "".join(", %d stops (%s)" % (c, why) for why, c in sorted(stops.items()))
                print("%s query %s: %d windows, %d nonzero%s: %s" % (
                    label, q, n, scored, stop_text, "same" if not bad else "DIFFER " + "; ".join(bad[:3])))
            if f.stderr:
                print("  warnings: " + f.stderr.strip().replace("\n", " | "))


main()
