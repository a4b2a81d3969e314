#!/usr/bin/env python3
"""Holds the bigWig tracks of a FASTA-form run against its bedGraph, with independent readers.

Usage: bigwig_check.py [--rtracklayer] BEDGRAPH SIZES W S PREFIX

For every track of BEDGRAPH the file PREFIX.<query>.bw is read with pyBigWig (libBigWig's
reader) and, with --rtracklayer, with R's rtracklayer (UCSC's reading code): the chromosome
list against SIZES, every interval and every base's value against the windows (each window
standing for its central S bases when S < W, the first and last window of a record reaching to
its ends; for the window itself when S >= W; windows that are not finite left out), and the
summaries (min, max, mean, coverage) over the bins of every zoom level against sums computed
here from the bedGraph. The file's total summary and the records of every zoom level are also
read from its bytes and compared with the same sums. Prints one line per file; exits 1 with
the differences on standard error.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

try:
    import pyBigWig
except ImportError:
    # Debian's module lives with Debian's interpreter; another python3 first on PATH (pyenv)
    # does not see it.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

faults = []


def fault(msg):
    if len(faults) < 20:
        faults.append(msg)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def safe_name(name):
    return "".join(c if c.isascii() and (c.isalnum() or c in "._-") else "_" for c in name)


def read_bedgraph(path):
    tracks, order, track = {}, [], None
    with open(path) as f:
        for line in f:
            if line.startswith("track "):
                a = line.index('name="') + 6
                track = line[a:line.index('"', a)]
                order.append(track)
                tracks[track] = {}
                continue
            rec, start, end, value = line.rstrip("\n").split("\t")
            tracks[track].setdefault(rec, []).append((int(start), int(end), value))
    return order, tracks


def expected_intervals(windows, length, W, S):
    """The intervals a track of these windows holds: (start, end, float32 value)."""
    out, n = [], len(windows)
    prev_end = 0  # where the span of the window before ends
    for i, (wstart, _, text) in enumerate(windows):
        # An end window (--end-window): the last, ending at the record's end off the grid.
        end_window = i == n - 1 and i > 0 and wstart == length - W and wstart != i * S
        if wstart != i * S and not end_window:
            fault(f"window {i} starts at {wstart}, not {i * S}")
        v = float(text)
        if S >= W:
            s, e = i * S, i * S + min(W, length)
        else:
            c = i * S + (W - S) // 2
            s = 0 if i == 0 else c
            e = length if i == n - 1 else c + S
        if end_window:
            s, e = (max(prev_end, length - W) if S >= W else prev_end), length
        prev_end = e
        if not math.isfinite(v):
            continue
        out.append((s, e, f32(v)))
    return out


def bins(intervals, length, r):
    """Summaries over the bins [k r, (k + 1) r) that hold data: start -> [end, bases, min, max, sum, sum of squares]."""
    b = {}
    for s, e, v in intervals:
        at = s
        while at < e:
            k = at - at % r
            to = min(e, k + r)
            x = b.setdefault(k, [min(k + r, length), 0, v, v, 0.0, 0.0])
            x[1] += to - at
            x[2], x[3] = min(x[2], v), max(x[3], v)
            x[4] += v * (to - at)
            x[5] += v * v * (to - at)
            at = to
    return b


def close(a, b, rel=1e-5):
    return abs(a - b) <= rel * max(abs(a), abs(b), 1e-30)


def le(fmt, data, at):
    return struct.unpack_from("<" + fmt, data, at)


def rtree_blocks(data, at):
    """(offset, size) of every block an R-tree at `at` lists, in order."""
    out = []

    def node(p):
        leaf, _, count = le("BBH", data, p)
        for i in range(count):
            if leaf:
                out.append(le("QQ", data, p + 4 + i * 32 + 16))
            else:
                node(le("Q", data, p + 4 + i * 24 + 16)[0])

    if le("I", data, at)[0] != 0x2468ACE0:
        fault("an R-tree lacks its magic number")
        return out
    node(at + 48)
    return out


def file_summaries(path, chroms):
    """The total summary and every zoom level's records, read from the file's bytes."""
    data = open(path, "rb").read()
    magic, _, levels = le("IHH", data, 0)
    if magic != 0x888FFC26:
        fault(f"{path}: not a bigWig")
        return None, []
    total = le("Qdddd", data, le("Q", data, 44)[0])
    zooms = []
    for z in range(levels):
        r, _, _, index = le("IIQQ", data, 64 + 24 * z)
        recs = []
        for off, size in rtree_blocks(data, index):
            block = zlib.decompress(data[off:off + size])
            for i in range(0, len(block), 32):
                recs.append(le("IIIIffff", block, i))
        zooms.append((r, recs))
    return total, zooms


def check_file(path, sizes, intervals):
    """intervals: record -> expected intervals. Returns the zoom reductions."""
    bw = pyBigWig.open(path)
    if bw is None:
        fault(f"{path}: pyBigWig cannot open it")
        return []
    if bw.chroms() != dict(sizes):
        fault(f"{path}: chromosomes {bw.chroms()} where the target has {dict(sizes)}")
    names = sorted(n for n, _ in sizes)
    lengths = dict(sizes)
    for name, length in sizes:
        want = intervals.get(name, [])
        got = [tuple(x) for x in (bw.intervals(name) or [])] if length else []
        if got != want:
            fault(f"{path} {name}: intervals {got[:3]}... where the bedGraph gives {want[:3]}...")
        if length == 0:
            continue
        per_base = [math.nan] * length
        for s, e, v in want:
            per_base[s:e] = [v] * (e - s)
        values = bw.values(name, 0, length)
        bad = [p for p in range(length) if not (values[p] == per_base[p] or (math.isnan(values[p]) and math.isnan(per_base[p])))]
        if bad:
            fault(f"{path} {name}:{bad[0]}: value {values[bad[0]]} where the bedGraph gives {per_base[bad[0]]}")
    total, zooms = file_summaries(path, names)
    allv = [x for n in names for x in intervals.get(n, [])]
    bases = sum(e - s for s, e, _ in allv)
    if total is not None and allv:
        want = (bases, min(v for _, _, v in allv), max(v for _, _, v in allv),
                sum(v * (e - s) for s, e, v in allv), sum(v * v * (e - s) for s, e, v in allv))
        if total[:3] != want[:3] or not close(total[3], want[3], 1e-9) or not close(total[4], want[4], 1e-9):
            fault(f"{path}: total summary {total} where the data give {want}")
    if allv and not zooms:
        fault(f"{path}: no zoom level")
    for r, recs in zooms:
        want = []
        for cid, n in enumerate(names):
            for k, x in sorted(bins(intervals.get(n, []), lengths[n], r).items()):
                want.append((cid, k) + tuple(x))
        if len(recs) != len(want):
            fault(f"{path}: zoom level of {r} bases holds {len(recs)} records where the data give {len(want)}")
        for g, w in zip(recs, want):
            if (g[:4] != w[:4] or g[4] != f32(w[4]) or g[5] != f32(w[5]) or not close(g[6], w[6])
                    or not close(g[7], w[7])):
                fault(f"{path}: zoom level of {r} bases: record {g} where the data give {w}")
                break
        # The reader's summaries over bins of this level's width, drawn from the zoom levels.
        for n in names:
            length = lengths[n]
            nb = length // r
            if nb == 0 or not intervals.get(n):
                continue
            exact = bins(intervals[n], length, r)
            for kind in ("mean", "min", "max", "coverage"):
                got = bw.stats(n, 0, nb * r, type=kind, nBins=nb)
                for k in range(nb):
                    x = exact.get(k * r)
                    if x is None:
                        w = 0.0 if kind == "coverage" else None
                    else:
                        w = {"mean": x[4] / x[1], "min": x[2], "max": x[3], "coverage": x[1] / r}[kind]
                    g = got[k]
                    if (w is None) != (g is None) or (w is not None and not close(g, w)):
                        fault(f"{path} {n}: {kind} over [{k * r}, {(k + 1) * r}) is {g} where the data give {w}")
                        break
    bw.close()
    return [r for r, _ in zooms]


def write_expected(path, sizes, intervals, reductions):
    """The intervals and the summaries of the zoom bins, for the R check."""
    lengths = dict(sizes)
    with open(path, "w") as f:
        for name, _ in sizes:
            for s, e, v in intervals.get(name, []):
                f.write(f"i\t{name}\t{s}\t{e}\t{v!r}\n")
        for r in reductions:
            for name, length in sizes:
                nb = length // r
                if nb == 0 or not intervals.get(name):
                    continue
                exact = bins(intervals[name], length, r)
                for k in range(nb):
                    x = exact.get(k * r)
                    f.write(f"z\t{name}\t{k * r}\t{r}\t{nb}\t" +
                            ("NA\tNA\tNA\t0" if x is None else f"{x[4] / x[1]!r}\t{x[2]!r}\t{x[3]!r}\t{x[1] / r!r}") + "\n")


def main():
    args = sys.argv[1:]
    use_r = "--rtracklayer" in args
    args = [a for a in args if a != "--rtracklayer"]
    bedgraph, sizes_path, W, S, prefix = args[0], args[1], int(args[2]), int(args[3]), args[4]
    sizes = [(l.split("\t")[0], int(l.split("\t")[1])) for l in open(sizes_path).read().splitlines()]
    order, tracks = read_bedgraph(bedgraph)
    jobs = []
    with tempfile.TemporaryDirectory() as tmp:
        for q in order:
            path = f"{prefix}.{safe_name(q)}.bw"
            intervals = {name: expected_intervals(tracks[q].get(name, []), length, W, S) for name, length in sizes}
            reductions = check_file(path, sizes, intervals)
            count = sum(len(v) for v in intervals.values())
            print(f"{os.path.basename(path)}: {len(sizes)} records, {count} intervals, {len(reductions)} zoom levels")
            if use_r:
                expect = os.path.join(tmp, f"{len(jobs)}.tsv")
                write_expected(expect, sizes, intervals, reductions)
                jobs += [path, expect]
        if use_r and jobs:
            script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bigwig_check.R")
            r = subprocess.run(["Rscript", script] + jobs, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            if r.returncode != 0:
                fault("rtracklayer: " + (r.stdout + r.stderr).strip())
            else:
                print(r.stdout, end="")
    for f in faults:
        sys.stderr.write(f + "\n")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
