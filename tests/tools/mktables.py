#!/usr/bin/env python3
"""Makes deterministic count tables for tests and benchmarks.

  mktables.py --seed N --k K --m M --qlen L --wlen W --shift S --nwin N --prefix P [--tweak]

writes P.q (query counts), P.qb (query background), P.w (window counts), P.wb (window
background) and P.wt (random weights). Windows are cut from a random target with stretches
copied from the query, so that some windows share the query's words.
"""
import argparse
import random


def counts(seq, k):
    c = [0] * (4 ** k)
    code = {"A": 0, "C": 1, "G": 2, "T": 3}
    for i in range(len(seq) - k + 1):
        w = 0
        ok = True
        for ch in seq[i:i + k]:
            if ch not in code:
                ok = False
                break
            w = w * 4 + code[ch]
        if ok:
            c[w] += 1
    return c


def row(name, start, length, c):
    return "\t".join([name, str(start), str(length)] + [str(x) for x in c]) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--k", type=int, default=3)
    ap.add_argument("--m", type=int, default=1)
    ap.add_argument("--qlen", type=int, default=400)
    ap.add_argument("--wlen", type=int, default=300)
    ap.add_argument("--shift", type=int, default=100)
    ap.add_argument("--nwin", type=int, default=10)
    ap.add_argument("--gc", type=float, default=0.5, help="GC share of the random target")
    ap.add_argument("--prefix", default="t")
    args = ap.parse_args()
    rnd = random.Random(args.seed)
    query = "".join(rnd.choice("ACGT") for _ in range(args.qlen))
    tlen = args.wlen + args.shift * (args.nwin - 1)
    at = (1 - args.gc) / 2
    gc = args.gc / 2
    target = []
    while len(target) < tlen:
        if rnd.random() < 0.2:
            a = rnd.randrange(0, max(1, args.qlen - 60))
            target.extend(query[a:a + 60])
        else:
            r = rnd.random()
            target.append("A" if r < at else "C" if r < at + gc else "G" if r < at + 2 * gc else "T")
    target = "".join(target[:tlen])
    with open(args.prefix + ".q", "w") as f:
        f.write(row("query", 0, len(query), counts(query, args.k)))
    with open(args.prefix + ".qb", "w") as f:
        f.write(row("query", 0, len(query), counts(query, args.m)))
    with open(args.prefix + ".w", "w") as fw, open(args.prefix + ".wb", "w") as fb:
        for j in range(args.nwin):
            s = target[j * args.shift:j * args.shift + args.wlen]
            fw.write(row("target", j * args.shift, len(s), counts(s, args.k)))
            fb.write(row("target", j * args.shift, len(s), counts(s, args.m)))
    with open(args.prefix + ".wt", "w") as f:
        f.write(row("weights", 0, 0, [rnd.randrange(1, 4) for _ in range(4 ** args.k)]))


if __name__ == "__main__":
    main()
