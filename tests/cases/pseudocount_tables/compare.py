"""Holds --pseudocount C against count tables with C added by hand.

For every configuration it makes a query and a target FASTA (with homopolymer stretches, so
that windows lack letters and Markov contexts, and N runs), counts them with wordcount, and
for every scorer compares:
  - the table form with --pseudocount C and the table form fed background tables whose counts
    hold C more each (C a whole number): standard output, standard error and exit status byte
    for byte;
  - the FASTA form with --pseudocount C and the table form with --pseudocount C: every
    window's score text (also for a C that is not a whole number);
  - --pseudocount 0 and no option: byte for byte, in both forms."""
import random
import subprocess

CONFIGS = [  # seed, k, background word length, W, S, pseudocounts
    (1, 4, 1, 300, 50, [1, 3, 0.25]),
    (2, 3, 3, 250, 50, [1, 0.5]),
    (3, 2, 2, 200, 70, [2]),
    (4, 3, 4, 300, 100, [1]),
]
PROGRAMS = ["wordscan", "wordscan_masked", "wordscan_masked_mean"]


def run(args):
    r = subprocess.run(args, capture_output=True, text=True)
    return r.stdout, r.stderr, r.returncode


def sequence(rng, n):
    out = []
    while len(out) < n:
        r = rng.random()
        if r < 0.05:
            out += [rng.choice("ACGT")] * rng.randint(20, 400)  # a window without some letters
        elif r < 0.07:
            out += ["N"] * rng.randint(10, 300)
        else:
            out += [rng.choice("ACGT") for _ in range(rng.randint(50, 300))]
    return "".join(out[:n])


def write_fasta(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(">" + name + "\n" + "\n".join(seq[i:i + 70] for i in range(0, len(seq), 70)) + "\n")


def add_by_hand(src, dst, c):
    with open(src) as f, open(dst, "w") as g:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            g.write("\t".join(fields[:3] + [str(int(x) + c) for x in fields[3:]]) + "\n")


def scores(text):
    return [l.split(" ")[1] for l in text.splitlines() if len(l.split(" ")) == 2]


def main():
    for seed, k, m, W, S, pseudocounts in CONFIGS:
        rng = random.Random(seed)
        write_fasta("q.fa", [("q", sequence(rng, 900))])
        write_fasta("t.fa", [("a", sequence(rng, 6000)), ("b", sequence(rng, 3000))])
        with open("w.tab", "w") as f:
            f.write("w\t0\t0\t" + "\t".join(str(rng.randint(0, 3)) for _ in range(4 ** k)) + "\n")
        # One table of windows over both records: the table form scores them in the same order.
        subprocess.run(f"wordcount {k} q.fa > q.k && wordcount {m} q.fa > q.m && "
                       f"wordcount -w {W} -s {S} {k} t.fa > t.k && wordcount -w {W} -s {S} {m} t.fa > t.m",
                       shell=True, check=True)
        for prog in PROGRAMS:
            weights = [] if prog == "wordscan" else ["w.tab"]
            fweights = [] if prog == "wordscan" else ["--weights", "w.tab"]
            table = lambda q_m, t_m, opts=(): run([prog, *opts, "q.k", "t.k", q_m, t_m, "1", str(k), str(m), str(S)] + weights)
            fasta = lambda opts=(): run([prog, *opts, "--query", "q.fa", "--target", "t.fa", "-k", str(k), "-m", str(m),
                                         "-w", str(W), "-s", str(S)] + fweights)
            tag = f"seed {seed} k {k} m {m} W {W} S {S} {prog}"
            plain = table("q.m", "t.m")
            zero = table("q.m", "t.m", ["--pseudocount", "0"])
            fplain, fzero = fasta(), fasta(["--pseudocount", "0"])
            print(f"{tag} C 0: table form {'same' if plain == zero else 'DIFFERENT'}, "
                  f"FASTA form {'same' if fplain == fzero else 'DIFFERENT'}")
            for c in pseudocounts:
                opts = ["--pseudocount", str(c)]
                withc = table("q.m", "t.m", opts)
                line = f"{tag} C {c}: {len(scores(withc[0]))} windows, status {withc[2]}"
                if c == int(c):
                    add_by_hand("q.m", "q.mc", int(c))
                    add_by_hand("t.m", "t.mc", int(c))
                    hand = table("q.mc", "t.mc")
                    # The progress lines name the tables: the hand-made ones by their own names.
                    hand = (hand[0], hand[1].replace("q.mc", "q.m").replace("t.mc", "t.m"), hand[2])
                    line += ", tables with C added: " + ("same" if hand == withc else "DIFFERENT")
                fout = fasta(opts)
                fscores = [l.split("\t")[3] for l in fout[0].splitlines() if not l.startswith("track")]
                line += ", FASTA form: " + ("same" if fscores == scores(withc[0]) and fout[2] == 0 else "DIFFERENT")
                # The pseudocount changes the scores of windows that lack a letter or a context.
                line += f", {sum(a != b for a, b in zip(scores(withc[0]), scores(plain[0])))} scores changed"
                print(line)


main()
