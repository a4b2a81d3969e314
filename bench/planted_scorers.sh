#!/usr/bin/env bash
# What each scorer finds of copies of a query planted at known places: a target of 12 records of
# 100 kb (1.2 Mb) from an AT-rich order-2 Markov chain, and in the middle of 11 of them one copy
# of a 1000-base query, changed as its row says (bench/make_planted_variants.py). Every scorer
# scans it with words of 6, letter backgrounds, windows of 500 every 50, --strand both --hits
# (the masked ones with all weights 1), and the script prints, per copy and scorer, whether a
# hit covers it, with the hit's z and strand, or else the z of the best window over the copy;
# then the hits that cover no copy, and whether wordscan_masked_mean's bedGraph equals
# wordscan's. Deterministic apart from nothing: the same build prints the same table.
# NULL=N passes --null N (NULL=0: the robust z of the scores, without the null of shuffles).
#   [BIN=build/release/bin] [RECORD_KB=100] [MIN_Z=4] [NULL=N] bench/planted_scorers.sh
set -eu
cd "$(dirname "$0")/.."
bin=${BIN:-build/release/bin}
[ -x "$bin/wordscan" ] || bash scripts/build.sh release programs
dir=build/bench/planted
mkdir -p "$dir"
python3 bench/make_planted_variants.py "$dir" "${RECORD_KB:-100}"
printf 'w\t0\t0' > "$dir/ones_6.tab"
for _ in $(seq 4096); do printf '\t1' >> "$dir/ones_6.tab"; done
echo >> "$dir/ones_6.tab"
scan() {  # NAME PROGRAM [OPTIONS...]
  local name=$1 program=$2
  shift 2
  "$bin/$program" "$@" --query "$dir/query.fa" --target "$dir/target.fa" -k 6 -m 1 -w 500 -s 50 \
    --strand both --hits "$dir/$name.bed" --min-z "${MIN_Z:-4}" ${NULL:+--null "$NULL"} -o "$dir/$name.bedGraph" 2> "$dir/$name.log"
}
scan wordscan wordscan
scan masked wordscan_masked --weights "$dir/ones_6.tab"
scan masked_pc wordscan_masked --weights "$dir/ones_6.tab" --pseudocount 1
scan masked_mean wordscan_masked_mean --weights "$dir/ones_6.tab"
python3 - "$dir" <<'PY'
import re
import sys
d = sys.argv[1]
runs = [("wordscan", "`wordscan`"), ("masked", "`wordscan_masked`"),
        ("masked_pc", "`wordscan_masked --pseudocount 1`"), ("masked_mean", "`wordscan_masked_mean`")]
plants = [l.rstrip("\n").split("\t") for l in open(d + "/plants.tsv")]
def overlaps(rec, s, e, p):
    return rec == p[0] and s < int(p[2]) and e > int(p[1])
cells, false_hits = {}, {}
for run, _ in runs:
    log = open(d + "/" + run + ".log").read()
    m = re.search(r"median ([-0-9.]+), MAD ([-0-9.]+)", log)
    median, mad = (float(m.group(1)), float(m.group(2))) if m else (None, 0.0)
    windows = []
    for line in open(d + "/" + run + ".bedGraph"):
        if not line.startswith("track"):
            f = line.split("\t")
            windows.append((f[0], int(f[1]), int(f[2]), float(f[3])))
    hits = [l.split("\t") for l in open(d + "/" + run + ".bed")]
    false_hits[run] = sum(1 for h in hits if not any(overlaps(h[0], int(h[1]), int(h[2]), p) for p in plants))
    if not m:
        false_hits[run] = "none: MAD 0"
    for p in plants:
        cover = [h for h in hits if overlaps(h[0], int(h[1]), int(h[2]), p)]
        if cover:
            best = max(cover, key=lambda h: float(h[7]))
            cells[run, p[0]] = "found, z %.1f (%s)" % (float(best[7]), best[5])
        elif mad > 0:
            top = max(w[3] for w in windows if overlaps(w[0], w[1], w[2], p))
            cells[run, p[0]] = "missed (z %.1f)" % ((top - median) / (1.4826 * mad))
        else:
            top = max(w[3] for w in windows if overlaps(w[0], w[1], w[2], p))
            cells[run, p[0]] = "missed (score %.4f, MAD 0)" % top
print("| copy of the query | strand | " + " | ".join(t for _, t in runs) + " |")
print("|---|---|" + "---|" * len(runs))
for p in plants:
    print("| %s | %s | " % (p[4], p[3]) + " | ".join(cells[r, p[0]] for r, _ in runs) + " |")
print("| hits over no copy (1.2 Mb) | | " + " | ".join(str(false_hits[r]) for r, _ in runs) + " |")
def body(run):
    return [l for l in open(d + "/" + run + ".bedGraph") if not l.startswith("track")]
print()
print("wordscan_masked_mean (weights 1) bedGraph equals wordscan's: %s" %
      ("yes" if body("wordscan") == body("masked_mean") else "no"))
PY
