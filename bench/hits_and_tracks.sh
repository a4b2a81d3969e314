#!/usr/bin/env bash
# What the hits and the bedGraph tracks add to a scan of 100 queries (1 kb of phage lambda each,
# bench/queries_vs_blastn.sh's) against the dm3 upstream set (bench/real_data.sh), k 6, W 500,
# S 50, --strand both, THREADS threads (default 7):
#   scan        -o /dev/null, nothing else
#   hits        -o /dev/null --hits FILE --null 0
#   tracks      the first TRACK_RECORDS records (default 5,000, about 10 Mb; the whole set's
#               100 tracks are 3.3 GB) with -o FILE, against -o /dev/null on them
# Runs alternate, N times (default 3); prints the shortest wall time of each and the CPU time
# (user + system) of that run, and what the hits and the written tracks add to the runs
# without them. BEFORE=dir runs that build's wordscan too, in turns, and compares its hit file
# and bedGraph with this build's.
#   [DM3=FILE] [LAMBDA=FILE] [THREADS=7] [N=3] [TRACK_RECORDS=5000] [BEFORE=dir] bench/hits_and_tracks.sh
set -eu
cd "$(dirname "$0")/.."
bash scripts/build.sh release
dir=build/bench
mkdir -p "$dir"
. bench/real_data.sh
target=$(upstream_fasta "$dir")
queries=$(lambda_queries "$dir")
part=$dir/ht_first_${TRACK_RECORDS:-5000}.fa
awk -v n="${TRACK_RECORDS:-5000}" '/^>/ { if (++r > n) exit } { print }' "$target" > "$part"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
scan=(-t "${THREADS:-7}" -k 6 -w 500 -s 50 --strand both --query "$queries")
builds=(this)
[ -n "${BEFORE:-}" ] && builds+=(before)
declare -A wall cpu
run() {  # name bin args...
  local name=$1 bin=$2 t0 t1
  shift 2
  t0=$(date +%s%N)
  /usr/bin/time -f '%U %S' -o "$tmp/time" "$bin/wordscan" "${scan[@]}" "$@" > /dev/null 2> /dev/null
  t1=$(date +%s%N)
  local ns=$((t1 - t0)) c
  c=$(awk '{ print $1 + $2 }' "$tmp/time")
  if [ -z "${wall[$name]:-}" ] || [ "$ns" -lt "${wall[$name]}" ]; then wall[$name]=$ns; cpu[$name]=$c; fi
}
for _ in $(seq "${N:-3}"); do
  for b in "${builds[@]}"; do
    bin=build/release/bin
    [ "$b" = before ] && bin=$BEFORE
    run "$b scan" "$bin" --target "$target" -o /dev/null
    run "$b hits" "$bin" --target "$target" -o /dev/null --hits "$tmp/$b.bed" --null 0
    run "$b part, -o /dev/null" "$bin" --target "$part" -o /dev/null
    run "$b part, -o FILE" "$bin" --target "$part" -o "$tmp/$b.bg"
  done
  if [ -n "${BEFORE:-}" ]; then
    cmp -s "$tmp/this.bed" "$tmp/before.bed" && echo "hit files: the same bytes" || echo "hit files DIFFER"
    cmp -s "$tmp/this.bg" "$tmp/before.bg" && echo "bedGraphs: the same bytes" || echo "bedGraphs DIFFER"
  fi
  rm -f "$tmp"/*.bg
done
echo "100 queries, ${THREADS:-7} threads, $(grep -c '>' "$target") records (tracks: $(grep -c '>' "$part")), best of ${N:-3}"
for b in "${builds[@]}"; do
  for name in scan hits "part, -o /dev/null" "part, -o FILE"; do
    awk -v n="$b $name" -v ns="${wall[$b $name]}" -v c="${cpu[$b $name]}" \
      'BEGIN { printf "%-26s %7.2f s wall %7.2f CPU-s\n", n, ns / 1e9, c }'
  done
  awk -v b="$b" -v h="${wall[$b hits]}" -v s="${wall[$b scan]}" -v hc="${cpu[$b hits]}" -v sc="${cpu[$b scan]}" \
      -v f="${wall[$b part, -o FILE]}" -v z="${wall[$b part, -o /dev/null]}" -v fc="${cpu[$b part, -o FILE]}" \
      -v zc="${cpu[$b part, -o /dev/null]}" \
    'BEGIN { printf "%-7s hits add %5.2f s wall %6.2f CPU-s; written tracks add %5.2f s wall %6.2f CPU-s\n",
             b, (h - s) / 1e9, hc - sc, (f - z) / 1e9, fc - zc }'
done
