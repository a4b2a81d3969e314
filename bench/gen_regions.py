#!/usr/bin/env python3
"""Deterministic region files for the overlapfind benchmark.

usage: gen_regions.py mixed N SEED OUT
       gen_regions.py lowcomplexity N MINLEN MAXLEN SEED OUT
       gen_regions.py cut FASTA N SEED OUT
       gen_regions.py runrich N SEED OUT
       gen_regions.py identical N LEN SEED OUT

mixed: N regions of 300 to 1,000 bases. About 20% start with a suffix of an earlier region,
10% end with the reverse complement of a suffix of an earlier region, and 10% end with a prefix
of an earlier region, each planted overlap covering 55% to 95% of the shorter region (so that
it qualifies at factor 0.5). 5% are low-complexity: a run of one base or a short tandem repeat
of 250 to 900 bases between random flanks of 20 to 60 bases. The first N / 500 regions (at most
200) are pure runs of one base, which overlap each other at every length. Planted overlaps
start only from random or planted regions. The rest are random.

lowcomplexity: N regions of about MINLEN to MAXLEN bases, each a run of one base or a tandem
repeat of a unit of 2 to 4 bases between random flanks of 20 to 60 bases; one flank in ten is
left out, so that runs and repeats meet at region ends and overlap at many lengths at once.

cut: N regions of 300 to 1,000 bases cut at random places of the sequences of FASTA (a
sequence is picked with a chance that follows its length; stretches holding a letter other than
A, C, G, T are not cut), each written as read or reverse complemented with equal chance. From a
short genome this gives a dense set, in which nearly every region overlaps many others.

runrich: N regions of 300 to 1,000 random bases, of which one in twenty holds a run of A (or, in
half of them, of T) over 60% to 100% of its length, at its start or at its end, so that runs
meet at region ends and overlap at many lengths at once.

identical: N copies of one random region of LEN bases.
"""
import itertools
import random
import sys

COMP = str.maketrans("ACGT", "TGCA")


def rc(s):
    return s.translate(COMP)[::-1]


def rand_seq(rng, n):
    return "".join(rng.choices("ACGT", k=n))


def low_complexity(rng, core, bare=0.0):
    """A run or tandem repeat of core bases between random flanks of 20 to 60 bases; each flank
    is left out with probability bare, so that runs meet at region ends."""
    if rng.random() < 0.5:
        body = rng.choice("ACGT") * core
    else:
        unit = rand_seq(rng, rng.randint(2, 4))
        body = (unit * (core // len(unit) + 1))[:core]
    left = "" if rng.random() < bare else rand_seq(rng, rng.randint(20, 60))
    right = "" if rng.random() < bare else rand_seq(rng, rng.randint(20, 60))
    return left + body + right


def mixed(n, seed):
    rng = random.Random(seed)
    seqs = []
    parents = []  # planted overlaps start only from random or planted regions
    pure = min(200, n // 500)
    for i in range(n):
        r = rng.random()
        if i < pure:
            seqs.append(rng.choice("ACGT") * rng.randint(300, 1000))
            continue
        lb = rng.randint(300, 1000)
        if parents and r < 0.40:
            a = seqs[parents[rng.randrange(len(parents))]]
            o = max(1, int(rng.uniform(0.55, 0.95) * min(len(a), lb)))
            rest = rand_seq(rng, lb - o)
            if r < 0.20:
                s = a[-o:] + rest          # a on left, this region on right
            elif r < 0.30:
                s = rest + rc(a[-o:])      # a on left, this region reverse on right
            else:
                s = rest + a[:o]           # this region on left, a on right
        elif r < 0.45:
            seqs.append(low_complexity(rng, rng.randint(250, 900)))
            continue
        else:
            s = rand_seq(rng, lb)
        parents.append(len(seqs))
        seqs.append(s)
    return seqs


def lowcomplexity(n, minlen, maxlen, seed):
    rng = random.Random(seed)
    return [low_complexity(rng, max(1, rng.randint(minlen, maxlen) - 80), 0.1) for _ in range(n)]


def read_fasta(path):
    seqs, cur = [], []
    with open(path) as f:
        for line in f:
            if line.startswith(">"):
                if cur:
                    seqs.append("".join(cur).upper())
                cur = []
            else:
                cur.append(line.strip())
    if cur:
        seqs.append("".join(cur).upper())
    return seqs


def cut(fasta, n, seed):
    rng = random.Random(seed)
    source = [s for s in read_fasta(fasta) if len(s) >= 300]
    cum = list(itertools.accumulate(len(s) for s in source))
    seqs = []
    while len(seqs) < n:
        src = rng.choices(source, cum_weights=cum)[0]
        length = min(len(src), rng.randint(300, 1000))
        start = rng.randrange(len(src) - length + 1)
        s = src[start:start + length]
        if s.strip("ACGT"):
            continue
        seqs.append(rc(s) if rng.random() < 0.5 else s)
    return seqs


def runrich(n, seed):
    rng = random.Random(seed)
    seqs = []
    for _ in range(n):
        length = rng.randint(300, 1000)
        if rng.random() < 0.05:
            run = int(length * rng.uniform(0.6, 1.0))
            body = rng.choice("AT") * run
            rest = rand_seq(rng, length - run)
            seqs.append(body + rest if rng.random() < 0.5 else rest + body)
        else:
            seqs.append(rand_seq(rng, length))
    return seqs


def write(seqs, path):
    with open(path, "w") as f:
        for i, s in enumerate(seqs):
            f.write(f">region_{i}\n")
            for k in range(0, len(s), 70):
                f.write(s[k:k + 70] + "\n")


def main():
    kind = sys.argv[1] if len(sys.argv) > 1 else ""
    if kind == "mixed" and len(sys.argv) == 5:
        write(mixed(int(sys.argv[2]), int(sys.argv[3])), sys.argv[4])
    elif kind == "lowcomplexity" and len(sys.argv) == 7:
        n, lo, hi, seed = (int(x) for x in sys.argv[2:6])
        write(lowcomplexity(n, lo, hi, seed), sys.argv[6])
    elif kind == "cut" and len(sys.argv) == 6:
        write(cut(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])), sys.argv[5])
    elif kind == "runrich" and len(sys.argv) == 5:
        write(runrich(int(sys.argv[2]), int(sys.argv[3])), sys.argv[4])
    elif kind == "identical" and len(sys.argv) == 6:
        rng = random.Random(int(sys.argv[4]))
        write([rand_seq(rng, int(sys.argv[3]))] * int(sys.argv[2]), sys.argv[5])
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
