#!/usr/bin/env bash
# Hits with and without the null of shuffled queries, on the sets of bench/make_hit_sets.py
# (SETS planted sets of 20 copies at 0-20% substitutions on either strand, SETS plant-free
# sets of 5 Mb): for each scorer and --null 0 / the default null, the copies found (a hit
# overlaps the copy) and the false hits (hits on planted sets that overlap no copy), with k 6,
# W 500, S 50, --strand both; and the plant-free windows at z >= 4, with windows of 500 that
# do not overlap (S 500, so a hit of L bases is L / 500 windows that reach z 4), beside the
# count a normal tail gives. The last rows: a low-complexity query (a 25-base unit 40 times)
# planted the same way. N: the shuffles the default used on the planted / plant-free sets.
#   [SETS=4] [THREADS=8] bench/hits_calibration.sh
set -eu
cd "$(dirname "$0")/.."
bash scripts/build.sh release
bin=build/release/bin
dir=build/bench/hitsets
sets=${SETS:-4}
threads=${THREADS:-8}
mkdir -p "$dir"
python3 bench/make_hit_sets.py "$dir" "$sets"
printf 'w\t0\t0' > "$dir/ones.tab"
for _ in $(seq 4096); do printf '\t1' >> "$dir/ones.tab"; done
echo >> "$dir/ones.tab"

# The shuffles a run used, from its summary.
used() { grep -o 'null of [0-9]*' "$1" | head -1 | awk '{ print $3 }'; }

# row QUERY PLANTED FREE(yes|no) NULL SCORER...: one line of the table.
row() {
  local query=$1 planted=$2 free=$3 null=$4; shift 4
  local nullarg=() found=0 false=0 freeWindows=0 windows=0 np="" nf="" s f x w n tail
  [ "$null" = 0 ] && nullarg=(--null 0)
  for s in $(seq "$sets"); do
    "$bin/$1" "${@:2}" -t "$threads" -k 6 -w 500 -s 50 --strand both "${nullarg[@]}" --query "$dir/$query.fa" \
      --target "$dir/${planted}_$s.fa" --hits "$dir/hits.bed" -o /dev/null 2> "$dir/err.txt"
    np=$(used "$dir/err.txt")
    read -r f x < <(python3 - "$dir/hits.bed" "$dir/${planted}_$s.tsv" <<'PY'
import sys
copies = [l.split("\t") for l in open(sys.argv[2])]
hits = [l.split("\t") for l in open(sys.argv[1])]
meet = lambda h, c: h[0] == c[0] and int(h[1]) < int(c[2]) and int(c[1]) < int(h[2])
print(sum(any(meet(h, c) for h in hits) for c in copies), sum(not any(meet(h, c) for c in copies) for h in hits))
PY
)
    found=$((found + f)); false=$((false + x))
    [ "$free" = yes ] || continue
    "$bin/$1" "${@:2}" -t "$threads" -k 6 -w 500 -s 500 --strand both "${nullarg[@]}" --query "$dir/$query.fa" \
      --target "$dir/free_$s.fa" --hits "$dir/free.bed" -o "$dir/free.bg" 2> "$dir/err.txt"
    nf=$(used "$dir/err.txt")
    w=$(grep -vc '^track' "$dir/free.bg")
    windows=$((windows + w))
    n=$(awk '{ n += ($3 - $2) / 500 } END { print n + 0 }' "$dir/free.bed")
    freeWindows=$((freeWindows + n))
  done
  local label="$query: $*"
  label=${label//$dir\//}
  local ns="0"; [ "$null" = 0 ] || ns="$np${nf:+ / $nf}"
  if [ "$free" = yes ]; then
    tail=$(python3 -c "from math import erfc, sqrt; print(f'{$windows * 0.5 * erfc(4 / sqrt(2)):.1f}')")
    printf '| %s | %s | %s/%s | %s | %s | %s of %s |\n' "$label" "$ns" "$found" $((20 * sets)) "$false" "$freeWindows" "$tail" "$windows"
  else
    printf '| %s | %s | %s/%s | %s | | |\n' "$label" "$ns" "$found" $((20 * sets)) "$false"
  fi
}

echo "| query: scorer | N | copies found | false hits | plant-free windows at z >= 4 | normal tail of windows |"
echo "|---|---|---|---|---|---|"
for null in 0 default; do row query planted yes "$null" wordscan; done
for null in 0 default; do row query planted yes "$null" wordscan_masked --weights "$dir/ones.tab"; done
for null in 0 default; do row query planted yes "$null" wordscan_masked -m 3 --pseudocount 1 --weights "$dir/ones.tab"; done
for null in 0 default; do row tandem tandem no "$null" wordscan; done
for null in 0 default; do row tandem tandem no "$null" wordscan_masked --weights "$dir/ones.tab"; done
