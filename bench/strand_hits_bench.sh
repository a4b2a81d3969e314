#!/usr/bin/env bash
# Cost of --strand both and of --hits against a plain FASTA-form scan: the 20 Mb target of
# bench/fastamode_bench.sh (bench/make_fasta.py, 4 records), a random 1000-base query, words of
# 6, windows of 500 every 50, the bedGraph to /dev/null. Prints the best wall time of three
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
mkdir -p "$dir"
target=$dir/fastamode_${mb}.fa
[ -f "$target" ] || python3 bench/make_fasta.py "$mb" 4 "$target"
query=$dir/query_1000.fa
[ -f "$query" ] || python3 -c "
import random
r = random.Random(1000)
s = ''.join(r.choice('ACGT') for _ in range(1000))
print('>query1000'); print(s)" > "$query"
printf 'w\t0\t0' > "$dir/ones_6.tab"
for _ in $(seq 4096); do printf '\t1' >> "$dir/ones_6.tab"; done
echo >> "$dir/ones_6.tab"

# best COMMAND...: the shortest wall time of three runs, in nanoseconds.
best() {
  local best_ns=0 t0 t1
  for _ in 1 2 3; do
    t0=$(date +%s%N)
    "$@" > /dev/null 2>&1
    t1=$(date +%s%N)
    if [ "$best_ns" -eq 0 ] || [ $((t1 - t0)) -lt "$best_ns" ]; then best_ns=$((t1 - t0)); fi
  done
  echo "$best_ns"
}

for prog in $programs; do
  weights=()
  [ "$prog" = wordscan ] || weights=(--weights "$dir/ones_6.tab")
  for t in 1 "$threads"; do
    base=("$bin/$prog" -t "$t" --query "$query" --target "$target" -k 6 -w 500 -s 50 "${weights[@]}" -o /dev/null)
    plain=$(best "${base[@]}")
    for extra in "" "--strand both" "--hits $dir/hits.bed" "--strand both --hits $dir/hits.bed"; do
      # shellcheck disable=SC2086
      ns=$(best "${base[@]}" $extra)
      awk -v p="$prog" -v t="$t" -v e="${extra:-plain}" -v ns="$ns" -v plain="$plain" \
        'BEGIN { printf "%-22s %2s threads  %-40s %7.3f s  %5.2f x plain\n", p, t, e, ns / 1e9, ns / plain }'
    done
    # shellcheck disable=SC2086
    /usr/bin/time -f "%M" -o "$dir/time.txt" "${base[@]}" --strand both --hits "$dir/hits.bed" > /dev/null 2>&1
    echo "$prog $t threads --strand both --hits: peak memory $(awk '{ printf "%.1f MB", $1 / 1024 }' "$dir/time.txt")"
  done
done
