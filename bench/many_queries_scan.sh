#!/usr/bin/env bash
# The scan of bench/queries_vs_blastn.sh without its hits: 100 queries of 1,000 bases of lambda
# against the dm3 upstream set (bench/real_data.sh; DM3=FILE, or its stand-in), wordscan -k 6
# -w 500 -s 50 --strand both, THREADS threads (default 7), output to /dev/null; BEFORE=dir's
# wordscan and this build's in turn, N times (default 3). Prints the least CPU time (user +
# system) and the least wall time of each, and this build's share of the one before's.
#   [DM3=FILE] [LAMBDA=FILE] [THREADS=7] [N=3] BEFORE=dir bench/many_queries_scan.sh
set -eu
cd "$(dirname "$0")/.."
: "${BEFORE:?BEFORE=dir names the build to compare with}"
bash scripts/build.sh release
dir=build/bench
mkdir -p "$dir"
. bench/real_data.sh
target=$(upstream_fasta "$dir")
queries=$(lambda_queries "$dir")
t=$(mktemp)
trap 'rm -f "$t"' EXIT
declare -A cpu wall
for _ in $(seq "${N:-3}"); do
  for b in before this; do
    bin=build/release/bin
    [ "$b" = before ] && bin=$BEFORE
    /usr/bin/time -f '%U %S %e' -o "$t" "$bin/wordscan" -t "${THREADS:-7}" -k 6 -w 500 -s 50 --strand both \
      --query "$queries" --target "$target" -o /dev/null 2> /dev/null
    c=$(awk '{ print $1 + $2 }' "$t") w=$(awk '{ print $3 }' "$t")
    if [ -z "${cpu[$b]:-}" ] || awk -v x="$c" -v y="${cpu[$b]}" 'BEGIN { exit !(x < y) }'; then cpu[$b]=$c; fi
    if [ -z "${wall[$b]:-}" ] || awk -v x="$w" -v y="${wall[$b]}" 'BEGIN { exit !(x < y) }'; then wall[$b]=$w; fi
  done
done
for b in before this; do
  awk -v b="$b" -v c="${cpu[$b]}" -v w="${wall[$b]}" -v c0="${cpu[before]}" -v w0="${wall[before]}" \
    'BEGIN { printf "%-7s %7.2f CPU-s (%.2fx the one before)  %6.2f s wall (%.2fx)\n", b, c, c / c0, w, w / w0 }'
done
