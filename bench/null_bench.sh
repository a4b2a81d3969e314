#!/usr/bin/env bash
# Cost of the null of the hits: --hits with a null of N shuffled queries (default 20) against
# --hits --null 0 (the scores' robust z, the query alone), both with --strand both, on the
# target of bench/make_fasta.py (MEGABASES Mb, 4 records), a random 1000-base query, words of
# 6, windows of 500 every 50, the bedGraph to /dev/null. The settings take turns, ROUNDS
# rounds, the best wall time of each counts; prints each, its ratio to --null 0 in the same
# run, the peak resident memory, and the size of the hits' spool (the entries' bytes).
#   [MEGABASES=20] [THREADS=8] [ROUNDS=3] [NULLS="20"] [PROGRAMS="wordscan wordscan_masked wordscan_masked_mean"] bench/null_bench.sh
set -eu
cd "$(dirname "$0")/.."
bash scripts/build.sh release
bin=build/release/bin
dir=build/bench
mb=${MEGABASES:-20}
threads=${THREADS:-8}
rounds=${ROUNDS:-3}
nulls=${NULLS:-20}
programs=${PROGRAMS:-wordscan wordscan_masked wordscan_masked_mean}
# shellcheck source=bench/scan_inputs.sh
. bench/scan_inputs.sh

settings=(0 $nulls)
for prog in $programs; do
  weights=()
  [ "$prog" = wordscan ] || weights=(--weights "$dir/ones_6.tab")
  base=("$bin/$prog" -t "$threads" --query "$query" --target "$target" -k 6 -w 500 -s 50 --strand both
        "${weights[@]}" --hits "$dir/null_hits.bed" -o /dev/null)
  best=()
  for _ in "${settings[@]}"; do best+=(0); done
  for _ in $(seq "$rounds"); do
    for i in "${!settings[@]}"; do
      ns=$(run_ns "${base[@]}" --null "${settings[$i]}")
      if [ "${best[$i]}" -eq 0 ] || [ "$ns" -lt "${best[$i]}" ]; then best[$i]=$ns; fi
    done
  done
  windows=$("$bin/$prog" -t "$threads" --query "$query" --target "$target" -k 6 -w 500 -s 50 "${weights[@]}" -o - | grep -vc '^track')
  for i in "${!settings[@]}"; do
    n=${settings[$i]}
    /usr/bin/time -f "%M" -o "$dir/time.txt" "${base[@]}" --null "$n" > /dev/null 2>&1
    awk -v p="$prog" -v t="$threads" -v n="$n" -v ns="${best[$i]}" -v alone="${best[0]}" -v kb="$(cat "$dir/time.txt")" \
        -v w="$windows" 'BEGIN {
          e = 9 + (n > 0 ? 8 + 4 * n : 0)
          printf "%-22s %2s threads  --null %-3s %8.3f s  %5.2f x --null 0  peak %6.1f MB  spool %6.1f MB (%d bytes a window)\n",
                 p, t, n, ns / 1e9, ns / alone, kb / 1024, w * e / 1048576, e }'
  done
done
