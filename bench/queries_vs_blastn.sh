#!/usr/bin/env bash
# 100 queries against the dm3 upstream set: wordscan (k 6, W 500, S 50, --strand both --hits,
# THREADS threads, default 7) against blastn -task blastn on the same queries and threads
# (Debian's ncbi-blast+, installed here when missing, as root; its database is made before the
# timing). The queries: 100 pieces of 1,000 bases of phage lambda starting every 480 bases; the
# target: bench/real_data.sh (DM3=FILE, or its stand-in). Where wordscan has --null, it runs
# with --null 0 and with the default null. Runs alternate, N times (default 3); prints the
# shortest wall time of each and its ratio to blastn's. BEFORE=dir runs that build's wordscan too.
#   [DM3=FILE] [LAMBDA=FILE] [THREADS=7] [N=3] [BEFORE=dir] bench/queries_vs_blastn.sh
set -eu
cd "$(dirname "$0")/.."
bash scripts/build.sh release
dir=build/bench
mkdir -p "$dir"
. bench/real_data.sh
target=$(upstream_fasta "$dir")
debian_tool blastn ncbi-blast+
threads=${THREADS:-7}
queries=$(lambda_queries "$dir")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
makeblastdb -dbtype nucl -in "$target" -out "$tmp/db" > /dev/null
wall() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null 2> /dev/null
  t1=$(date +%s%N)
  echo $((t1 - t0))
}
scan=(-t "$threads" -k 6 -w 500 -s 50 --strand both --query "$queries" --target "$target" -o /dev/null)
declare -A best cmd
cmd[blastn]="blastn -task blastn -query $queries -db $tmp/db -num_threads $threads -outfmt 6 -out $tmp/blast.tsv"
names=(blastn)
for b in this ${BEFORE:+before}; do
  bin=build/release/bin
  [ "$b" = before ] && bin=$BEFORE
  if "$bin/wordscan" --help | grep -q -- '--null'; then
    cmd["$b, --null 0"]="$bin/wordscan ${scan[*]} --hits $tmp/h.bed --null 0"
    cmd["$b, default null"]="$bin/wordscan ${scan[*]} --hits $tmp/h.bed"
    names+=("$b, --null 0" "$b, default null")
  else
    cmd["$b"]="$bin/wordscan ${scan[*]} --hits $tmp/h.bed"
    names+=("$b")
  fi
done
for _ in $(seq "${N:-3}"); do
  for name in "${names[@]}"; do
    # shellcheck disable=SC2086
    ns=$(wall ${cmd[$name]})
    if [ -z "${best[$name]:-}" ] || [ "$ns" -lt "${best[$name]}" ]; then best[$name]=$ns; fi
  done
done
echo "100 queries of 1,000 bases against $(grep -c '>' "$target") records, $threads threads, best of ${N:-3}"
for name in "${names[@]}"; do
  awk -v n="$name" -v ns="${best[$name]}" -v b="${best[blastn]}" \
    'BEGIN { printf "%-24s %7.2f s  %6.2fx blastn -task blastn\n", n, ns / 1e9, ns / b }'
done
