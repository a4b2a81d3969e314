#!/usr/bin/env python3
"""An independent, word-by-word scorer in Python (its floats are the same doubles), used to
check the programs' window lines on generated tables. Markov models take their stationary
distribution from ten squarings of the transition matrix, as the full model fill does.

  refscore.py wordscan|masked|mean file1 file2 bkgfile1 bkgfile2 maxnumgenes k m shift [file3]

Prints the window lines the program should print (no warnings, no error handling).
"""
import math
import sys


def read_table(path):
    rows = []
    with open(path, newline="") as f:
        for line in f:
            toks = [t for t in line.split("\t") if t != ""]
            rows.append((int(toks[2].strip()), [int(t.strip()) for t in toks[3:]]))
    return rows


def poisson(x, mean):
    s = 0.0
    term = 1.0
    for j in range(0, x + 1):
        if j > 0:
            term = term * (mean / j)
        s = s + term
    return s / math.exp(mean)


def log_exceedance(cmin, mean):
    below = poisson(cmin, mean)
    if not (mean > 0 and below > 0.5):
        one_minus = 1.0 - below
        return math.log(one_minus) if one_minus > 0 else (-math.inf if one_minus == 0 else math.nan)
    first = cmin + 1.0
    log_first = -mean + first * math.log(mean) - math.lgamma(first + 1.0)
    total, r, j = 1.0, 1.0, first + 1.0
    while True:
        r *= mean / j
        total += r
        if r < total * 1e-18:
            break
        j += 1.0
    return log_first + math.log(total)


def letters(c):
    s = 0.0
    for i in range(4):
        s += c[i]
    if s <= 0:
        return None
    return [c[i] / s for i in range(4)]


def prob_iid(word, bkg, k):
    p = 1.0
    for _ in range(k):
        p = p * bkg[word % 4]
        word //= 4
    return p


def matmul(a, b):
    n = len(a)
    out = [[0.0] * n for _ in range(n)]
    for i in range(n):
        for j in range(n):
            s = 0.0
            for k in range(n):
                s += a[i][k] * b[k][j]
            out[i][j] = s
    return out


class Model:
    def __init__(self, order, counts, prev=None):
        S = 4 ** order
        self.order = order
        self.P = [row[:] for row in prev] if prev else [[0.0] * S for _ in range(S)]
        self.valid = True
        for s in range(S):
            tot = sum(counts[s * 4:s * 4 + 4])
            if tot == 0:
                self.valid = False
                break
            for c in range(4):
                t = (s * 4 + c) % S
                self.P[s][t] = counts[s * 4 + c] / tot
        out = self.P
        for _ in range(10):
            out = matmul(out, out)
        self.p = out[0][:]


def prob_markov(word, m, k):
    mo = m.order
    d = k - mo
    prefix = word >> (2 * d)
    prob = 1.0
    pre = prefix
    for i in range(d - 1, -1, -1):
        letter = (word >> (2 * i)) & 3
        suf = (pre % (4 ** (mo - 1))) * 4 + letter
        prob = prob * m.P[pre][suf]
        pre = suf
    return prob * m.p[prefix]


def main():
    prog = sys.argv[1]
    a = sys.argv[2:]
    q = read_table(a[0])[0]
    qb = read_table(a[2])[0]
    wins = read_table(a[1])
    wbs = read_table(a[3])
    k, m, shift = int(a[5]), int(a[6]), int(a[7])
    weights = read_table(a[8])[0][1] if prog != "wordscan" else None
    nvals = 4 ** k
    markov = m >= 2
    qmodel = Model(m - 1, qb[1]) if markov else None
    prev = None
    for j, ((len2, c2), (_, b2)) in enumerate(zip(wins, wbs)):
        if markov:
            if prog == "wordscan":
                wm = Model(m - 1, b2, prev)
                prev = wm.P
            else:
                wm = Model(m - 1, b2)
            usable = wm.valid and qmodel.valid
            prob = lambda l: prob_markov(l, wm, k)
        else:
            bk = letters(b2)
            usable = bk is not None
            prob = lambda l: prob_iid(l, bk, k)
        if not (usable and q[0] >= 200 and len2 >= 200):
            print("%d 0.0000" % (j * shift))
            continue
        total = 0.0
        nwords = 0
        for l in range(nvals):
            mean2 = (len2 - k + 1) * prob(l)
            cmin = min(q[1][l], c2[l])
            s = poisson(cmin - 1, mean2)
            if prog == "wordscan":
                total += max(s, 0.0) if s == s else s
            elif prog == "mean":
                nwords += weights[l]
                total += weights[l] * (0.0 if s < 0 else s)
            else:
                nwords += weights[l]
                total += log_exceedance(cmin, mean2) * weights[l]
        if prog == "wordscan":
            score = total / nvals
        elif prog == "mean":
            score = total / nwords
        else:
            score = 1 - math.exp(total / nwords)
        if score != score:  # printf shows the sign bit of a NaN
            print("%d %snan" % (j * shift, "-" if math.copysign(1.0, score) < 0 else ""))
        else:
            print("%d %.4f" % (j * shift, score))


if __name__ == "__main__":
    main()
