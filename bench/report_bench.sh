#!/usr/bin/env bash
# The report page on real sequence and at scale.
#  1. The screenshot of docs/report.png: phage lambda (bench/real_data.sh) as the target, three
#     1-kb queries cut from it with 5% of their bases changed and a random 1-kb query, wordscan
#     --strand both --best at the default null, the page drawn by headless chromium.
#  2. What writing the page costs for 100 queries against a target of 2,000 records (4 Mb of
#     bench/make_fasta.py, 100 queries cut from its records with 5% changes): the run with
#     --hits and --report against the run with --hits alone, CPU time (user + system: the
#     machine is shared, and its wall time varies more than the page costs), best of three
#     each, taken in turns, one thread, --null 0 (the page is the same code with a null; the
#     null only adds to both runs).
# usage: bench/report_bench.sh [BINDIR] (default build/release/bin); writes into $OUT (default
# $TMPDIR/report_bench).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/release/bin}" && pwd)
out=${OUT:-${TMPDIR:-/tmp}/report_bench}
mkdir -p "$out"
. "$here/real_data.sh"
lambda=$(lambda_fasta "$out")
python3 - "$lambda" "$out" <<'PY'
import random, sys
lam, out = sys.argv[1], sys.argv[2]
seq = "".join(l.strip() for l in open(lam) if not l.startswith(">"))
rng = random.Random(29)
def mutate(s):
    return "".join(b if rng.random() > 0.05 else rng.choice("ACGT") for b in s)
with open(f"{out}/lambda_queries.fa", "w") as f:
    for name, at in (("cI_region", 37000), ("tail_fiber", 20000), ("int_xis", 27500)):
        f.write(f">{name}\n{mutate(seq[at:at + 1000])}\n")
    f.write(">random_1kb\n" + "".join(rng.choice("ACGT") for _ in range(1000)) + "\n")
PY
"$bin/wordscan" --query "$out/lambda_queries.fa" --target "$lambda" -w 500 -s 50 --strand both \
  --hits "$out/lambda.hits.bed" --best "$out/lambda.best.bed" --report "$out/lambda.html" -o /dev/null
sandbox=(); [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
chromium --headless "${sandbox[@]}" --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$(mktemp -d)" --hide-scrollbars \
  --window-size=1000,1500 --screenshot="$out/report.png" "file://$out/lambda.html" 2>/dev/null
echo "screenshot: $out/report.png (copy to docs/report.png)"

[ -s "$out/t2000.fa" ] || python3 "$here/make_fasta.py" 4 2000 "$out/t2000.fa"
python3 - "$out" <<'PY'
import random, sys
out = sys.argv[1]
rng = random.Random(100)
recs, name = {}, None
for line in open(f"{out}/t2000.fa"):
    if line.startswith(">"):
        name = line[1:].split()[0]; recs[name] = []
    else:
        recs[name].append(line.strip().upper())
names = sorted(recs)
with open(f"{out}/q100.fa", "w") as f:
    for i in range(100):
        s = "".join(recs[rng.choice(names)])[500:1500]
        f.write(f">q{i}\n" + "".join(b if rng.random() > 0.05 else rng.choice("ACGT") for b in s) + "\n")
PY
run() { /usr/bin/time -f "%U %S" "$bin/wordscan" -t 1 --query "$out/q100.fa" --target "$out/t2000.fa" -w 500 -s 100 \
  --null 0 --hits "$out/q100.bed" -o /dev/null "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ print $1 + $2 }'; }
best_plain=999 best_report=999
for i in 1 2 3; do
  a=$(run); b=$(run --report "$out/q100.html")
  best_plain=$(python3 -c "print(min($best_plain, $a))"); best_report=$(python3 -c "print(min($best_report, $b))")
done
echo "100 queries, 2,000 records, CPU time: --hits ${best_plain} s, --hits --report ${best_report} s," \
  "ratio $(python3 -c "print(round($best_report / $best_plain, 3))"), page $(wc -c < "$out/q100.html") bytes," \
  "$(grep -vc '^#' "$out/q100.bed") hits"
