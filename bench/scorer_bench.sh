#!/usr/bin/env bash
# Scorer throughput on deterministic tables: word length 6, 500-base windows with shift 50,
# 20,000 windows (WINDOWS=n to change), in letter mode and with Markov orders 3 and 5.
# For each program at 1 thread and at all threads it prints windows per second, MB/s of table
# text (window table + window background table), peak memory, and how that time compares with
# `cat` reading the same two files (the read limit).
# Most 500-base windows see too few of the 1024 order-5 contexts to make a valid model;
# `order5valid` (20,000-base windows, a tenth as many) measures windows whose models are all valid.
# BIN=folder runs the programs of that folder (say a copy of an earlier build) instead of
# building build/release; COMPRESSED=1 also times the window tables gzip-compressed and through
# standard input; BEST=n keeps the fastest of n runs of each. BEFORE=dir also runs the programs
# in dir (another build) on the same tables, each line after this build's, marked "before".
#   [WINDOWS=n] [BEST=n] [THREADS="1 2 4 8"] [BIN=dir] [BEFORE=dir] [COMPRESSED=1] bench/scorer_bench.sh [letter|order3|order5|order5valid ...]
set -eu
cd "$(dirname "$0")/.."
if [ -z "${BIN:-}" ]; then bash scripts/build.sh release; fi
bin=${BIN:-build/release/bin}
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
    # source: plain (mapped), gz (both window tables gzip-compressed), stdin (the window table
    # piped through standard input); the MB/s are those of the plain text in every case.
    sources=plain
    if [ -n "${COMPRESSED:-}" ]; then
      for f in "$p.w" "$p.wb"; do
        [ -s "$f.gz" ] || { gzip -1 -c "$f" > "$f.gz.part" && mv "$f.gz.part" "$f.gz"; }
      done
      sources="plain gz stdin"
    fi
    for src in $sources; do
      w=$p.w wb=$p.wb in=/dev/null label=$prog
      case $src in
        gz) w=$p.w.gz wb=$p.wb.gz label="$prog gz" ;;
        stdin) w=- in=$p.w label="$prog stdin" ;;
      esac
      for t in $thread_counts; do
        for b in "$bin" ${BEFORE:-}; do
          secs= kb=
          for _ in $(seq "${BEST:-1}"); do
            /usr/bin/time -f '%e %M' -o "$data/time.txt" "$b/$prog" -t "$t" "$p.q" "$w" "$p.qb" "$wb" \
              1 6 "$m" "$shift" "${extra[@]}" < "$in" > "$data/out.txt" 2> /dev/null
            read -r s1 kb1 < "$data/time.txt"
            if [ -z "$secs" ] || [ "$(echo "$s1 < $secs" | bc -l)" = 1 ]; then secs=$s1 kb=$kb1; fi
          done
          lab=$label
          [ "$b" != "$bin" ] && lab="$label before"
          awk -v mode="$mode" -v prog="$lab" -v t="$t" -v n="$n" -v s="$secs" -v b="$bytes" \
              -v kb="$kb" -v c="$cat_s" 'BEGIN { if (s < 0.01) s = 0.01;
              printf "%-8s %-22s %7d %12.0f %9.0f %10.1f %10.1f\n", mode, prog, t, n / s, b / 1e6 / s, kb / 1024, s / c }'
        done
      done
    done
  done
done
