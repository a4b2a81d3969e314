#!/usr/bin/env bash
# Speed of the scorers' FASTA form (--query/--target) on a deterministic random target
# (bench/make_fasta.py: random bases with runs of N and soft-masked stretches, 60 bases a line)
# and random queries of 1000 and 5000 bases: words of 6, windows of 500 bases every 50, output
# to /dev/null. Prints target bases per second, the best of three runs, for letter backgrounds
# and Markov order 3 (background word length 4): wordscan on one thread and on more; the masked
# programs (all weights 1) on one thread, once, over a tenth of the target.
# "independent copies" runs as many one-thread scans at once as there are threads: what the
# machine allows when nothing is shared, the yardstick for the threaded figures.
#   [MEGABASES=20] [THREADS="1 2 4 8 all"] bench/fastamode_bench.sh
# With the argument `real`, one pinned core (CPU=n, default 2) on real Drosophila sequence
# instead: the first 1000 bases of lambda as the query against the first RECORDS1 (default
# 5000) records of dm3_upstream2000.fa, and 100 pieces of 1000 bases of lambda starting every
# 480 bases as a 100-query run against the first RECORDS (default 500); best of three of each,
# in target bases per second, and the time of 100 queries as a multiple of one's (per base).
# BEFORE=dir runs the programs in dir too, alternating with this build's, so that the two
# compare within one run.
# The sequence: bench/real_data.sh (lambda from Debian's bowtie2-examples; DM3=dm3_upstream2000.fa,
# or else its stand-in).
#   [DM3=FILE] [LAMBDA=FILE] [RECORDS=500] [RECORDS1=5000] [CPU=2] [BEFORE=dir] bench/fastamode_bench.sh real
set -eu
cd "$(dirname "$0")/.."
bash scripts/build.sh release
bin=build/release/bin
dir=build/bench
if [ "${1:-}" = real ]; then
  . bench/real_data.sh
  dm3=$(upstream_fasta "$dir")
  lambda=$(lambda_fasta "$dir")
  records=${RECORDS:-500}
  records1=${RECORDS1:-5000}
  cpu=${CPU:-2}
  mkdir -p "$dir"
  target=$dir/dm3_first_$records.fa
  target1=$dir/dm3_first_$records1.fa
  awk -v n="$records" '/^>/ { if (++r > n) exit } { print }' "$dm3" > "$target"
  awk -v n="$records1" '/^>/ { if (++r > n) exit } { print }' "$dm3" > "$target1"
  python3 - "$lambda" "$dir" <<'PY'
import sys
seq = ''.join(l.strip() for l in open(sys.argv[1]) if not l.startswith('>'))
with open(sys.argv[2] + '/lambda_q1.fa', 'w') as one, open(sys.argv[2] + '/lambda_q100.fa', 'w') as many:
    for i in range(100):
        rec = '>lambda_%d\n%s\n' % (i * 480, seq[i * 480:i * 480 + 1000])
        many.write(rec)
        if i == 0:
            one.write(rec)
PY
  printf 'w\t0\t0' > "$dir/ones_6.tab"
  for _ in $(seq 4096); do printf '\t1' >> "$dir/ones_6.tab"; done
  echo >> "$dir/ones_6.tab"
  bases=$(grep -v '>' "$target" | tr -d '\n' | wc -c)
  bases1=$(grep -v '>' "$target1" | tr -d '\n' | wc -c)
  # secs PROG ARGS...: the shortest of three wall times, pinned to one CPU.
  secs() {
    local best=0 t0 t1
    for _ in 1 2 3; do
      t0=$(date +%s%N)
      taskset -c "$cpu" "$@" > /dev/null 2> /dev/null
      t1=$(date +%s%N)
      if [ "$best" -eq 0 ] || [ $((t1 - t0)) -lt "$best" ]; then best=$((t1 - t0)); fi
    done
    echo "$best"
  }
  echo "FASTA form on CPU $cpu: dm3 upstream sequence, $bases1 bases ($records1 records) for 1 query, $bases ($records records) for 100; k=6 W=500 S=50"
  printf '%-10s %-22s %-8s %12s %12s %10s\n' build program mode "1 query" "100 queries" ratio
  builds=("$bin")
  [ -n "${BEFORE:-}" ] && builds=("$BEFORE" "$bin")
  for prog in wordscan wordscan_masked wordscan_masked_mean; do
    for m in 1 4; do
      [ $m = 1 ] && mode=letters || mode="-m 3"
      for b in "${builds[@]}"; do
        args=(-t 1 -k 6 -m $m -w 500 -s 50)
        [ $prog != wordscan ] && args+=(--weights "$dir/ones_6.tab")
        one=$(secs "$b/$prog" --query "$dir/lambda_q1.fa" --target "$target1" "${args[@]}")
        many=$(secs "$b/$prog" --query "$dir/lambda_q100.fa" --target "$target" "${args[@]}")
        [ "$b" = "$bin" ] && label=this || label=before
        awk -v l="$label" -v p="$prog" -v m="$mode" -v b1="$bases1" -v b="$bases" -v o="$one" -v n="$many" \
          'BEGIN { printf "%-10s %-22s %-8s %7.2f Mb/s %7.3f Mb/s %9.1fx\n", l, p, m, b1 * 1e3 / o, b * 1e3 / n, (b1 * 1e3 / o) / (b * 1e3 / n) }'
      done
    done
  done
  # Most 500-base windows of real sequence see too few bases for every order-3 transition, so
  # their masked sum is -inf (a score of 1) at once; windows of 5000 random bases (1 Mb of
  # bench/make_fasta.py's sequence) have finite sums.
  rnd=$dir/random_1mb.fa
  [ -f "$rnd" ] || { python3 bench/make_fasta.py 1 1 "$dir/random_1mb_full.fa"; head -c 1000000 "$dir/random_1mb_full.fa" > "$rnd"; }
  rbases=$(grep -v '>' "$rnd" | tr -d '\n' | wc -c)
  for b in "${builds[@]}"; do
    one=$(secs "$b/wordscan_masked" --query "$dir/lambda_q1.fa" -t 1 --target "$rnd" -k 6 -m 4 -w 5000 -s 50 \
      --weights "$dir/ones_6.tab")
    [ "$b" = "$bin" ] && label=this || label=before
    awk -v l="$label" -v b="$rbases" -v o="$one" \
      'BEGIN { printf "%-10s wordscan_masked -m 3, W=5000, random sequence, 1 query: %7.3f Mb/s\n", l, b * 1e3 / o }'
  done
  for prog in wordscan wordscan_masked; do
    extra=()
    [ $prog != wordscan ] && extra=(--weights "$dir/ones_6.tab")
    /usr/bin/time -f '%M' -o "$dir/peak.txt" taskset -c "$cpu" "$bin/$prog" -t 1 --query "$dir/lambda_q100.fa" \
      --target "$target" -k 6 -w 500 -s 50 "${extra[@]}" > /dev/null 2> /dev/null
    echo "peak memory, $prog, letters, 100 queries: $(( $(cat "$dir/peak.txt") / 1024 )) MB"
  done
  exit 0
fi
mb=${MEGABASES:-20}
all=$(nproc)
threads=${THREADS:-1 2 4 8 $all}
threads=${threads//all/$all}
mkdir -p "$dir"
target=$dir/fastamode_${mb}.fa
small=$dir/fastamode_${mb}_tenth.fa
[ -f "$target" ] || python3 bench/make_fasta.py "$mb" 4 "$target"
[ -f "$small" ] || python3 bench/make_fasta.py "$(( mb / 10 > 0 ? mb / 10 : 1 ))" 1 "$small"
for qlen in 1000 5000; do
  [ -f "$dir/query_$qlen.fa" ] || python3 -c "
import random
r = random.Random($qlen)
s = ''.join(r.choice('ACGT') for _ in range($qlen))
print('>query$qlen'); print(s)" > "$dir/query_$qlen.fa"
done
printf 'w\t0\t0' > "$dir/ones_6.tab"
for _ in $(seq 4096); do printf '\t1' >> "$dir/ones_6.tab"; done
echo >> "$dir/ones_6.tab"
bases=$(grep -v '>' "$target" | tr -d '\n' | wc -c)
small_bases=$(grep -v '>' "$small" | tr -d '\n' | wc -c)

# best RUNS BASES LABEL COMMAND...: the shortest wall time of RUNS runs, as bases per second.
best() {
  local runs=$1 bases=$2 label=$3 best_ns=0 t0 t1
  shift 3
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N)
    "$@" > /dev/null
    t1=$(date +%s%N)
    if [ "$best_ns" -eq 0 ] || [ $((t1 - t0)) -lt "$best_ns" ]; then best_ns=$((t1 - t0)); fi
  done
  awk -v b="$bases" -v ns="$best_ns" -v l="$label" \
    'BEGIN { printf "%-58s %7.3f s %9.2f Mb/s\n", l, ns / 1e9, b * 1e3 / ns }'
}

# copies N LABEL COMMAND...: N one-thread runs at once; the bases of all of them per second.
copies() {
  local n=$1 label=$2 t0 t1
  shift 2
  t0=$(date +%s%N)
  for _ in $(seq "$n"); do "$@" > /dev/null & done
  wait
  t1=$(date +%s%N)
  awk -v b="$bases" -v n="$n" -v ns="$((t1 - t0))" -v l="$label" \
    'BEGIN { printf "%-58s %7.3f s %9.2f Mb/s\n", l, ns / 1e9, n * b * 1e3 / ns }'
}

echo "FASTA form, $bases target bases ($small_bases in the tenth), k=6 W=500 S=50, $all CPUs here"
for m in 1 4; do
  [ $m = 1 ] && mode="letter" || mode="Markov order 3"
  for qlen in 1000 5000; do
    q=$dir/query_$qlen.fa
    args=(--query "$q" --target "$target" -k 6 -m $m -w 500 -s 50)
    for t in $threads; do
      best 3 "$bases" "wordscan, $mode, query $qlen b, $t thread(s)" "$bin/wordscan" -t "$t" "${args[@]}"
    done
    copies "$all" "wordscan, $mode, query $qlen b, $all independent copies" "$bin/wordscan" -t 1 "${args[@]}"
    for prog in wordscan_masked wordscan_masked_mean; do
      best 1 "$small_bases" "$prog, $mode, query $qlen b, 1 thread, tenth" "$bin/$prog" -t 1 \
        --query "$q" --target "$small" -k 6 -m $m -w 500 -s 50 --weights "$dir/ones_6.tab"
    done
  done
done

# Peak memory does not follow the target's length: a tenth of the target and all of it, with
# two queries, all threads and a picture.
cat "$dir/query_1000.fa" "$dir/query_5000.fa" > "$dir/queries_2.fa"
for t in "$small" "$target"; do
  /usr/bin/time -f '%M' -o "$dir/peak.txt" "$bin/wordscan" --query "$dir/queries_2.fa" --target "$t" \
    -k 6 -w 500 -s 50 --svg "$dir/profile.svg" > /dev/null
  echo "peak memory, $(grep -v '>' "$t" | tr -d '\n' | wc -c) target bases, 2 queries and a picture: $(( $(cat "$dir/peak.txt") / 1024 )) MB"
done
