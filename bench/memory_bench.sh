#!/usr/bin/env bash
# Peak memory (maximum resident set size, /usr/bin/time -v) and wall time of wordcount and of
# the FASTA form on records of every line layout, on gzip input, with long windows and with
# words of 12 at several thread counts (40 batches of windows, so up to 40 threads find work).
# Inputs are generated with bench/make_fasta.py.
# usage: bench/memory_bench.sh [MEGABASES]   (default 200: one record of that many bases)
# BIN=dir runs the programs of another build (default build/release/bin, built first).
set -eu
cd "$(dirname "$0")/.."
mb=${1:-200}
if [ -z "${BIN-}" ]; then bash scripts/build.sh release > /dev/null; BIN=build/release/bin; fi
dir=build/bench
mkdir -p "$dir"
lines=$dir/one_${mb}.fa oneline=$dir/oneline_${mb}.fa
[ -f "$lines" ] || python3 bench/make_fasta.py "$mb" 1 "$lines"
[ -f "$oneline" ] || python3 bench/make_fasta.py "$mb" 1 "$oneline" 0
[ -f "$lines.gz" ] || gzip -1 -c "$lines" > "$lines.gz"
[ -f "$dir/target_2.fa" ] || python3 bench/make_fasta.py 2 1 "$dir/target_2.fa"
[ -f "$dir/target_20.fa" ] || python3 bench/make_fasta.py 20 1 "$dir/target_20.fa"
[ -f "$dir/query_2.fa" ] || python3 bench/make_fasta.py 1 2 "$dir/query_2.fa"   # two of 500 kb

# run LABEL COMMAND...: one run, output to /dev/null; prints wall time and peak memory.
run() {
  local label=$1 log
  shift
  log=$(mktemp)
  if /usr/bin/time -v "$@" > /dev/null 2> "$log"; then
    awk -v l="$label" '/Elapsed \(wall clock\)/ { t = $NF } /Maximum resident set size/ { m = $NF }
      END { n = split(t, p, ":"); s = p[n] + (n > 1 ? 60 * p[n - 1] : 0);
            printf "%-58s %8.2f s %9.1f MB\n", l, s, m / 1024 }' "$log"
  else
    printf '%-58s failed: %s\n' "$label" "$(grep -v '^\s' "$log" | head -1)"
  fi
  rm -f "$log"
}

echo "one record of $mb Mb; $(nproc) cores here"
run "wordcount 6, 60 bases a line" "$BIN/wordcount" 6 "$lines"
run "wordcount 6, one line" "$BIN/wordcount" 6 "$oneline"
run "wordcount 6, gzip" "$BIN/wordcount" 6 "$lines.gz"
run "wordcount -w 1000000 6, one line" "$BIN/wordcount" -w 1000000 6 "$oneline"
q=$dir/query_2.fa
run "wordscan -t 4 -w 500 -s 50, 60 bases a line" "$BIN/wordscan" -t 4 --query "$q" --target "$lines" -w 500 -s 50
run "wordscan -t 4 -w 500 -s 50, one line" "$BIN/wordscan" -t 4 --query "$q" --target "$oneline" -w 500 -s 50
run "wordscan -t 4 -w 1000000 (windows side by side), one line" "$BIN/wordscan" -t 4 --query "$q" --target "$oneline" -w 1000000
run "wordscan -t 4 -w 500 -s 50, the one-line record as query" "$BIN/wordscan" -t 4 --query "$oneline" --target "$dir/target_2.fa" -w 500 -s 50
for t in 1 8 64; do
  run "wordscan -k 12 -t $t, 20 Mb target, W = S = 500" "$BIN/wordscan" -k 12 -t $t --query "$q" --target "$dir/target_20.fa"
done
