#!/usr/bin/env bash
# wordcount 6 against kmc on many short records, both on one core (CPU, default 5): the dm3
# upstream set (bench/real_data.sh: DM3=FILE, or its stand-in of 26,454 records of 2,003 bases),
# wordcount's table to /dev/null, kmc's time to a finished database
# (kmc -k6 -ci1 -cs1000000000 -b -fm -t1; Debian's kmc, installed here when missing, as root).
# Runs alternate, N times (default 5); prints the shortest wall time of each as target bases
# per second and the ratio. BEFORE=dir runs that build's wordcount in the same alternation.
#   [DM3=FILE] [N=5] [CPU=5] [BEFORE=dir] bench/wordcount_kmc.sh
set -eu
cd "$(dirname "$0")/.."
bash scripts/build.sh release
dir=build/bench
mkdir -p "$dir"
. bench/real_data.sh
fa=$(upstream_fasta "$dir")
debian_tool kmc kmc
cpu=${CPU:-5}
bases=$(grep -v '>' "$fa" | tr -d '\n' | wc -c)
records=$(grep -c '>' "$fa")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# wall COMMAND...: nanoseconds of one run, pinned.
wall() {
  local t0 t1
  t0=$(date +%s%N)
  taskset -c "$cpu" "$@" > /dev/null 2> /dev/null
  t1=$(date +%s%N)
  echo $((t1 - t0))
}
declare -A best
names=(kmc this)
[ -n "${BEFORE:-}" ] && names+=(before)
for _ in $(seq "${N:-5}"); do
  for name in "${names[@]}"; do
    case $name in
      kmc) ns=$(wall kmc -k6 -ci1 -cs1000000000 -b -fm -t1 "$fa" "$tmp/db" "$tmp") ;;
      this) ns=$(wall build/release/bin/wordcount -o /dev/null 6 "$fa") ;;
      before) ns=$(wall "$BEFORE/wordcount" -o /dev/null 6 "$fa") ;;
    esac
    if [ -z "${best[$name]:-}" ] || [ "$ns" -lt "${best[$name]}" ]; then best[$name]=$ns; fi
  done
done
echo "$records records, $bases bases, one core (CPU $cpu), best of ${N:-5}"
for name in "${names[@]}"; do
  awk -v n="$name" -v ns="${best[$name]}" -v b="$bases" -v k="${best[kmc]}" \
    'BEGIN { printf "%-7s %7.3f s %8.1f Mb/s  %.2fx kmc\n", n, ns / 1e9, b * 1e3 / ns, k / ns }'
done
