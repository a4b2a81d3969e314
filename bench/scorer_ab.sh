#!/usr/bin/env bash
# Two builds of the scorers on the same tables, run in turn (A, B, A, B, ...) so that the load
# of a shared machine falls on both alike: prints the best wall time of ROUNDS runs (default 5)
# of each program at THREADS (default 1) and the MB/s of window table text that makes. The
# tables are those of bench/scorer_bench.sh (letter mode, WINDOWS=n, default 100000).
#   A=dir B=dir [ROUNDS=n] [THREADS=t] [WINDOWS=n] bench/scorer_ab.sh
set -eu
cd "$(dirname "$0")/.."
a=${A:?A=folder of the first build}
b=${B:?B=folder of the second build}
rounds=${ROUNDS:-5} t=${THREADS:-1} n=${WINDOWS:-100000}
data=${BENCH_DATA:-build/bench-data}
p="$data/letter-$n"
mkdir -p "$data"
[ -f "$p.wt" ] || "$a/gentables" "$p" 6 1 2000 500 50 "$n" 7
bytes=$(( $(stat -c %s "$p.w") + $(stat -c %s "$p.wb") ))
printf '%-22s %-6s %10s %9s\n' program build best_s MB/s
for prog in wordscan wordscan_masked wordscan_masked_mean; do
  extra=()
  [ $prog != wordscan ] && extra=("$p.wt")
  declare -A best=()
  for _ in $(seq "$rounds"); do
    for side in A B; do
      dir=$a; [ $side = B ] && dir=$b
      /usr/bin/time -f '%e' -o "$data/ab_time.txt" "$dir/$prog" -t "$t" "$p.q" "$p.w" "$p.qb" "$p.wb" \
        1 6 1 50 "${extra[@]}" > /dev/null 2>&1
      s=$(cat "$data/ab_time.txt")
      if [ -z "${best[$side]:-}" ] || [ "$(echo "$s < ${best[$side]}" | bc -l)" = 1 ]; then best[$side]=$s; fi
    done
  done
  for side in A B; do
    awk -v p="$prog" -v side="$side" -v s="${best[$side]}" -v b="$bytes" \
      'BEGIN { if (s < 0.01) s = 0.01; printf "%-22s %-6s %10.2f %9.0f\n", p, side, s, b / 1e6 / s }'
  done
  unset best
done
