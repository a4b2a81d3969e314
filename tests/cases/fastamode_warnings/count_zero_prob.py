"""Counts, without the scorers, the windows whose background gives a word probability 0 (so
that wordscan_masked's sum of ln P(X > cmin) is -inf and its score exactly 1), and the lines
of a bedGraph that read 1.0000. Letter background: a letter missing from the window. Markov
background of order 1: every base is followed by some base (the model is valid) but some pair
of bases is never seen.

usage: count_zero_prob.py FASTA W S M BEDGRAPH"""
import sys

path, W, S, M, bg = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
recs, name = {}, None
for line in open(path):
    line = line.strip()
    if line.startswith(">"):
        name = line[1:]
        recs[name] = ""
    else:
        recs[name] += line
zero = total = 0
for seq in recs.values():
    starts = range(0, len(seq) - W + 1, S) if len(seq) >= W else [0]
    for s in starts:
        win = seq[s:s + W]
        total += 1
        if len(win) < 200:
            continue
        if M == 1:
            zero += any(c not in win for c in "ACGT")
        else:
            pairs = {win[i:i + 2] for i in range(len(win) - 1)}
            valid = all(any(a + b in pairs for b in "ACGT") for a in "ACGT")
            zero += valid and len(pairs) < 16
ones = sum(1 for l in open(bg) if l.rstrip("\n").endswith("\t1.0000"))
print(f"  independent count: {zero} of {total} windows; bedGraph lines reading 1.0000: {ones}")
