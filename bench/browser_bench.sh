#!/usr/bin/env bash
# Cost of the browser outputs against the plain bedGraph, on a target of many records: the
# Drosophila set of 26,454 2-kb upstream sequences when it is there, with its first record (or
# its first QUERIES records) as the queries. Words of 6, letter backgrounds, windows of 500 bases every 50 and every 500.
# Prints, for each run, the wall time (best of RUNS), the peak memory and the size of every
# file it writes.
#   [TARGET=FILE, default bench/real_data.sh's upstream set] [QUERIES=1] [THREADS=8] [RUNS=3] [SHIFTS="50 500"]
#   bench/browser_bench.sh
set -eu
cd "$(dirname "$0")/.."
bash scripts/build.sh release programs
bin=$PWD/build/release/bin
. bench/real_data.sh
target=${TARGET:-$(upstream_fasta build/bench)}
threads=${THREADS:-8}
runs=${RUNS:-3}
queries=${QUERIES:-1}
shifts=${SHIFTS:-50 500}
[ -f "$target" ] || { echo "browser_bench.sh: no target $target (set TARGET=)" >&2; exit 2; }
dir=build/bench/browser
rm -rf "$dir"
mkdir -p "$dir/split"
awk -v q="$queries" '/^>/ { n++ } n >= 1 && n <= q' "$target" > "$dir/query.fa"
echo "target $target: $(grep -c '^>' "$target") records; $(grep -c '^>' "$dir/query.fa") queries, the first: $(head -n 1 "$dir/query.fa" | cut -c2- | cut -d' ' -f1)"
measure() {  # label, then the extra options
  local label=$1 best= mem= t
  shift
  for _ in $(seq "$runs"); do
    rm -f "$dir"/scan.*.bw "$dir"/split/* "$dir/sizes.txt"
    /usr/bin/time -f '%e %M' -o "$dir/time.txt" "$bin/wordscan" -t "$threads" --query "$dir/query.fa" \
      --target "$target" -k 6 -w 500 -s "$s" -o "$dir/scan.bedGraph" "$@" 2>/dev/null
    read -r t mem < "$dir/time.txt"
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  printf '  %-34s %6.2f s  %4d MB peak\n' "$label" "$best" "$(( mem / 1024 ))"
}
for s in $shifts; do
  echo "== -w 500 -s $s, $threads threads"
  measure "bedGraph only"
  echo "     bedGraph: $(stat -c %s "$dir/scan.bedGraph") bytes"
  measure "bedGraph + --bigwig" --bigwig "$dir/scan"
  echo "     bigWig:   $(cat "$dir"/scan.*.bw | wc -c) bytes in $(ls "$dir"/scan.*.bw | wc -l) files"
  measure "bedGraph + --sizes + --split-tracks" --sizes "$dir/sizes.txt" --split-tracks "$dir/split"
  echo "     sizes:    $(stat -c %s "$dir/sizes.txt") bytes, split tracks: $(cat "$dir"/split/* | wc -c) bytes"
done
