#!/usr/bin/env bash
# What --pseudocount does to wordscan_masked with a Markov background on real data: words of
# 6, background word length 3 (order 2), windows of 500 every 50, all weights 1. For a query
# cut from the target itself, prints how many windows score 1.0000, the query's best window,
# how many windows score at least as much (the windows it is tied with or beaten by) and the
# hits (z >= 4). Without a pseudocount the windows that miss some word of 3 score 1.
#   bench/pseudocount_realdata.sh [LAMBDA.fa [DM3_UPSTREAM.fa]]   (default: bench/real_data.sh's files)
set -eu
cd "$(dirname "$0")/.."
bash scripts/build.sh release
bin=build/release/bin
dir=build/bench/realdata
mkdir -p "$dir"
. bench/real_data.sh
lambda=${1:-$(lambda_fasta "$dir")}
dm3=${2:-$(upstream_fasta "$dir")}
printf 'w\t0\t0' > "$dir/ones_6.tab"
for _ in $(seq 4096); do printf '\t1' >> "$dir/ones_6.tab"; done
echo >> "$dir/ones_6.tab"
# Queries: lambda's bases 20,000 to 21,000; the 5,001st record of the upstream set, whole.
python3 - "$lambda" "$dm3" "$dir" <<'PY'
import sys
lam, dm3, out = sys.argv[1:]
seq = "".join(l.strip() for l in open(lam) if not l.startswith(">"))
open(out + "/lambda_q.fa", "w").write(">lambda_20000\n" + seq[20000:21000] + "\n")
n, keep, name, bases = 0, False, None, []
for l in open(dm3):
    if l.startswith(">"):
        if keep:
            break
        n += 1
        keep = n == 5001
        name = l[1:].split()[0]
    elif keep:
        bases.append(l.strip())
open(out + "/dm3_q.fa", "w").write(">" + name + "\n" + "".join(bases) + "\n")
PY
report() {  # LABEL BEDGRAPH QUERY-RECORD-OR-EMPTY START END
  python3 - "$@" <<'PY'
import sys
label, bg, rec, lo, hi = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
scores, best = [], None
for l in open(bg):
    if l.startswith("track"):
        continue
    f = l.split("\t")
    v = float(f[3])
    scores.append(v)
    if f[0] == rec and int(f[1]) >= lo and int(f[2]) <= hi:
        best = v if best is None else max(best, v)
n = len(scores)
ones = sum(v == 1.0 for v in scores)
ge = sum(v >= best for v in scores)
print(f"{label}: {n} windows, {ones} ({100 * ones / n:.1f}%) at 1.0000; the query's best window "
      f"{best:.4f}; windows at or above it {ge} ({100 * ge / n:.1f}%)")
PY
}
for pc in 0 1; do
  "$bin/wordscan_masked" --query "$dir/lambda_q.fa" --target "$lambda" -k 6 -m 3 -w 500 -s 50 \
    --weights "$dir/ones_6.tab" --pseudocount $pc --hits "$dir/lambda_$pc.bed" -o "$dir/lambda_$pc.bg" 2> "$dir/lambda_$pc.err"
  report "lambda, pseudocount $pc" "$dir/lambda_$pc.bg" "$(head -1 "$lambda" | cut -c2- | cut -d' ' -f1)" 20000 21000
  sed 's/^/  /' "$dir/lambda_$pc.err"
  rec=$(head -1 "$dir/dm3_q.fa" | cut -c2-)
  "$bin/wordscan_masked" --query "$dir/dm3_q.fa" --target "$dm3" -k 6 -m 3 -w 500 -s 50 \
    --weights "$dir/ones_6.tab" --pseudocount $pc --hits "$dir/dm3_$pc.bed" -o "$dir/dm3_$pc.bg" 2> "$dir/dm3_$pc.err"
  report "dm3 upstream, pseudocount $pc" "$dir/dm3_$pc.bg" "$rec" 0 2000
  sed 's/^/  /' "$dir/dm3_$pc.err"
  echo "  hits in the query's own record: $(awk -v r="$rec" '$1 == r' "$dir/dm3_$pc.bed" | wc -l) of $(wc -l < "$dir/dm3_$pc.bed")"
done
# For contrast: wordscan with letter backgrounds, the same query and windows.
rec=$(head -1 "$dir/dm3_q.fa" | cut -c2-)
"$bin/wordscan" --query "$dir/dm3_q.fa" --target "$dm3" -k 6 -w 500 -s 50 --hits "$dir/dm3_ws.bed" \
  -o "$dir/dm3_ws.bg" 2> "$dir/dm3_ws.err"
report "dm3 upstream, wordscan, letter background" "$dir/dm3_ws.bg" "$rec" 0 2000
sed 's/^/  /' "$dir/dm3_ws.err"
echo "  hits in the query's own record: $(awk -v r="$rec" '$1 == r' "$dir/dm3_ws.bed" | wc -l) of $(wc -l < "$dir/dm3_ws.bed")"
