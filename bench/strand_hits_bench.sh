#!/usr/bin/env bash
# Cost of --strand both and of --hits against a plain FASTA-form scan: the 20 Mb target of
# bench/fastamode_bench.sh (bench/make_fasta.py, 4 records), a random 1000-base query, words of
# 6, windows of 500 every 50, the bedGraph to /dev/null. Prints the best wall time of five
# runs of each and its ratio to the plain scan, on one thread and on THREADS threads, and the
# peak resident memory of the runs with --hits (the hit file is written to build/bench).
#   [MEGABASES=20] [THREADS=8] [PROGRAMS="wordscan wordscan_masked_mean"] bench/strand_hits_bench.sh
set -eu
cd "$(dirname "$0")/.."
bash scripts/build.sh release
bin=build/release/bin
dir=build/bench
mb=${MEGABASES:-20}
threads=${THREADS:-8}
programs=${PROGRAMS:-wordscan wordscan_masked_mean}
# shellcheck source=bench/scan_inputs.sh
. bench/scan_inputs.sh

# --null 0: the robust z of the scores, without the shuffled queries (bench/null_bench.sh).
extras=("" "--strand both" "--null 0 --hits $dir/hits.bed" "--strand both --null 0 --hits $dir/hits.bed")
for prog in $programs; do
  weights=()
  [ "$prog" = wordscan ] || weights=(--weights "$dir/ones_6.tab")
  for t in 1 "$threads"; do
    base=("$bin/$prog" -t "$t" --query "$query" --target "$target" -k 6 -w 500 -s 50 "${weights[@]}" -o /dev/null)
    # The settings take turns, five rounds, so that the machine's drift touches them alike; the
    # best round of each counts.
    best=(0 0 0 0)
    for _ in 1 2 3 4 5; do
      for i in 0 1 2 3; do
        # shellcheck disable=SC2086
        ns=$(run_ns "${base[@]}" ${extras[$i]})
        if [ "${best[$i]}" -eq 0 ] || [ "$ns" -lt "${best[$i]}" ]; then best[$i]=$ns; fi
      done
    done
    for i in 0 1 2 3; do
      awk -v p="$prog" -v t="$t" -v e="${extras[$i]:-plain}" -v ns="${best[$i]}" -v plain="${best[0]}" \
        'BEGIN { printf "%-22s %2s threads  %-40s %7.3f s  %5.2f x plain\n", p, t, e, ns / 1e9, ns / plain }'
    done
    /usr/bin/time -f "%M" -o "$dir/time.txt" "${base[@]}" --strand both --null 0 --hits "$dir/hits.bed" > /dev/null 2>&1
    echo "$prog $t threads --strand both --hits: peak memory $(awk '{ printf "%.1f MB", $1 / 1024 }' "$dir/time.txt")"
    /usr/bin/time -f "%M" -o "$dir/time.txt" "${base[@]}" > /dev/null 2>&1
    echo "$prog $t threads plain: peak memory $(awk '{ printf "%.1f MB", $1 / 1024 }' "$dir/time.txt")"
  done
done
