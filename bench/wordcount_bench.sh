#!/usr/bin/env bash
# Speed of wordcount on deterministic generated FASTA (random bases, N runs, soft-masked
# stretches, 60 bases a line; also one record of MEGABASES on one line, and gzip and BGZF
# copies). Prints bases per second, the best of three runs each, and the peak memory of the
# one-record runs; then how fast zlib and ISA-L inflate the gzip copy alone.
# usage: bench/wordcount_bench.sh [MEGABASES]   (default 200; windows run on a tenth of it)
# BIN=dir runs the programs of another build (default build/release/bin, built first).
# PIN=cpu runs the plain-input lines on that one core (taskset); the compressed-input lines
# run unpinned, since their inflating threads are the point.
set -eu
cd "$(dirname "$0")/.."
mb=${1:-200}
winmb=$(( mb / 10 > 0 ? mb / 10 : 1 ))
bash scripts/build.sh release > /dev/null
bin=${BIN:-build/release/bin}
dir=build/bench
mkdir -p "$dir"
fa=$dir/bench_${mb}.fa
winfa=$dir/bench_${winmb}.fa
[ -f "$fa" ] || python3 bench/make_fasta.py "$mb" 20 "$fa"
[ -f "$winfa" ] || python3 bench/make_fasta.py "$winmb" 2 "$winfa"
[ -f "$fa.gz" ] || gzip -1 -c "$fa" > "$fa.gz"
one=$dir/one_${mb}.fa oneline=$dir/oneline_${mb}.fa
[ -f "$one" ] || python3 bench/make_fasta.py "$mb" 1 "$one"
[ -f "$oneline" ] || python3 bench/make_fasta.py "$mb" 1 "$oneline" 0
[ -f "$one.gz" ] || gzip -1 -c "$one" > "$one.gz"
[ -f "$one.bgz" ] || python3 bench/make_bgzf.py "$one" "$one.bgz" 1
g++ -std=c++17 -O2 -I. bench/kmercount_bench.cpp build/release/fasta/libfasta.a build/release/src/libseqstats.a \
  build/release/common/libcommon.a -lz -lisal -pthread -o "$dir/kmercount_bench"
g++ -std=c++17 -O2 -I. bench/inflate_bench.cpp build/release/fasta/libfasta.a -lz -lisal -o "$dir/inflate_bench"

# best MEGABASES LABEL COMMAND...: runs the command three times, output to /dev/null.
best() {
  local bases=$1 label=$2 best_ns=0 t0 t1
  shift 2
  for _ in 1 2 3; do
    t0=$(date +%s%N)
    "$@" > /dev/null
    t1=$(date +%s%N)
    if [ "$best_ns" -eq 0 ] || [ $((t1 - t0)) -lt "$best_ns" ]; then best_ns=$((t1 - t0)); fi
  done
  awk -v b="$bases" -v ns="$best_ns" -v l="$label" \
    'BEGIN { printf "%-44s %7.3f s  %8.1f Mb/s\n", l, ns / 1e9, b * 1e9 / ns }'
}

pin=()
[ -n "${PIN:-}" ] && pin=(taskset -c "$PIN")
echo "wordcount, $(nproc) cores here, one counting thread; $mb Mb in 20 records, windows on $winmb Mb"
echo "plain input $([ -n "${PIN:-}" ] && echo "pinned to core $PIN" || echo "not pinned"); binaries from $bin"
best "$mb" "per record, k=6" "${pin[@]}" "$bin/wordcount" 6 "$fa"
best "$mb" "per record, k=6, gzip input" "$bin/wordcount" 6 "$fa.gz"
best "$mb" "per record, k=1 (background)" "${pin[@]}" "$bin/wordcount" 1 "$fa"
best "$winmb" "windows W=500 S=50, k=6 (8 KB of text a row)" "${pin[@]}" "$bin/wordcount" -w 500 -s 50 6 "$winfa"
best "$winmb" "windows W=500 S=50, k=3" "${pin[@]}" "$bin/wordcount" -w 500 -s 50 3 "$winfa"
best "$mb" "one record, k=6, 60 bases a line" "${pin[@]}" "$bin/wordcount" 6 "$one"
best "$mb" "one record, k=6, one line" "${pin[@]}" "$bin/wordcount" 6 "$oneline"
best "$mb" "one record, k=6, gzip (inflated on its own thread)" "$bin/wordcount" 6 "$one.gz"
best "$mb" "one record, k=6, BGZF (inflated on up to 4 threads)" "$bin/wordcount" 6 "$one.bgz"
echo
echo "peak memory (maximum resident set size), one run each:"
for f in "$one" "$oneline" "$one.gz" "$one.bgz"; do
  /usr/bin/time -f "%M" "$bin/wordcount" 6 "$f" 2>&1 > /dev/null | awk -v f="$f" '{ printf "%-44s %7.1f MB\n", "wordcount 6 " f, $1 / 1024 }'
done
/usr/bin/time -f "%M" "$bin/wordcount" -w 1000000 6 "$oneline" 2>&1 > /dev/null |
  awk -v f="$oneline" '{ printf "%-44s %7.1f MB\n", "wordcount -w 1000000 6 " f, $1 / 1024 }'
echo
echo "library in memory, no table text, $mb Mb (one run):"
"$dir/kmercount_bench" "$fa" 2> /dev/null
echo
echo "inflating $one.gz alone, no parsing, one thread (best of three):"
"$dir/inflate_bench" "$one.gz"
