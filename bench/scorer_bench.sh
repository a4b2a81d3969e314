#!/usr/bin/env bash
# Scorer throughput on deterministic tables: word length 6, 500-base windows with shift 50,
# 20,000 windows (WINDOWS=n to change), in letter mode and with Markov orders 3 and 5.
# For each program at 1 thread and at all threads it prints windows per second, MB/s of table
# text (window table + window background table), peak memory, and how that time compares with
# `cat` reading the same two files (the read limit).
# Most 500-base windows see too few of the 1024 order-5 contexts to make a valid model;
# `order5valid` (20,000-base windows, a tenth as many) measures windows whose models are all valid.
# BEFORE=dir also runs the programs in dir (another build) on the same tables, each line after
# this build's, marked "before".
#   [WINDOWS=n] [THREADS="1 2 4 8"] [BEFORE=dir] bench/scorer_bench.sh [letter|order3|order5|order5valid ...]
set -eu
cd "$(dirname "$0")/.."
bash scripts/build.sh release
bin=build/release/bin
data=${BENCH_DATA:-build/bench-data}
windows=${WINDOWS:-20000}
all=$(nproc)
thread_counts=${THREADS:-1 $all}
modes=${*:-letter order3 order5}
mkdir -p "$data"
printf '%-8s %-22s %7s %12s %9s %10s %10s\n' mode program threads windows/s MB/s peak_MB time/cat
for mode in $modes; do
  n=$windows wlen=500 shift=50 qlen=2000
  case $mode in
    letter) m=1 ;;
    order3) m=4 ;;
    order5) m=6 ;;
    order5valid) m=6 n=$((windows / 10)) wlen=20000 shift=1000 qlen=20000 ;;
    *) echo "unknown mode $mode" >&2; exit 2 ;;
  esac
  p="$data/$mode-$n"
  [ -f "$p.wt" ] || "$bin/gentables" "$p" 6 "$m" "$qlen" "$wlen" "$shift" "$n" 7
  bytes=$(( $(stat -c %s "$p.w") + $(stat -c %s "$p.wb") ))
  cat "$p.w" "$p.wb" > /dev/null  # warm the page cache
  start=$(date +%s.%N); cat "$p.w" "$p.wb" > /dev/null; end=$(date +%s.%N)
  cat_s=$(echo "$end - $start" | bc -l)
  for prog in wordscan wordscan_masked wordscan_masked_mean; do
    extra=()
    [ $prog != wordscan ] && extra=("$p.wt")
    for t in $thread_counts; do
      for b in "$bin" ${BEFORE:-}; do
        /usr/bin/time -f '%e %M' -o "$data/time.txt" "$b/$prog" -t "$t" "$p.q" "$p.w" "$p.qb" "$p.wb" \
          1 6 "$m" "$shift" "${extra[@]}" > "$data/out.txt" 2> /dev/null
        read -r secs kb < "$data/time.txt"
        label=$prog
        [ "$b" != "$bin" ] && label="$prog before"
        awk -v mode="$mode" -v prog="$label" -v t="$t" -v n="$n" -v s="$secs" -v b="$bytes" \
            -v kb="$kb" -v c="$cat_s" 'BEGIN { if (s < 0.01) s = 0.01;
            printf "%-8s %-22s %7d %12.0f %9.0f %10.1f %10.1f\n", mode, prog, t, n / s, b / 1e6 / s, kb / 1024, s / c }'
      done
    done
  done
done
