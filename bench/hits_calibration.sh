#!/usr/bin/env bash
# Hits with and without the null of shuffled queries, on the sets of bench/make_hit_sets.py
# (SETS planted sets of 20 copies at 0-20% substitutions on either strand, SETS plant-free
# sets of 5 Mb): for each scorer and --null 0 / the default null, the copies found (a hit
# overlaps the copy), the false hits (hits on planted sets that overlap no copy), both with k 6,
# W 500, S 50, --strand both; and the plant-free windows at z >= 4, with windows of 500 that
# do not overlap (S 500, so a hit of L bases is L / 500 windows that reach z 4), beside the
# count a normal tail gives.
#   [SETS=2] [THREADS=8] bench/hits_calibration.sh
set -eu
cd "$(dirname "$0")/.."
bash scripts/build.sh release
bin=build/release/bin
dir=build/bench/hitsets
sets=${SETS:-2}
threads=${THREADS:-8}
mkdir -p "$dir"
python3 bench/make_hit_sets.py "$dir" "$sets"
printf 'w\t0\t0' > "$dir/ones.tab"
for _ in $(seq 4096); do printf '\t1' >> "$dir/ones.tab"; done
echo >> "$dir/ones.tab"

scorers=("wordscan" "wordscan_masked --weights $dir/ones.tab" "wordscan_masked -m 3 --pseudocount 1 --weights $dir/ones.tab")
printf '%-50s %-8s %-7s %-12s %-11s %s\n' scorer null found "false hits" "free z>=4" "normal tail"
for sc in "${scorers[@]}"; do
  for null in 0 default; do
    nullarg=(); [ "$null" = 0 ] && nullarg=(--null 0)
    found=0 false=0 freeWindows=0 windows=0 used=""
    for s in $(seq "$sets"); do
      # shellcheck disable=SC2086
      $bin/$sc -t "$threads" -k 6 -w 500 -s 50 --strand both "${nullarg[@]}" --query "$dir/query.fa" \
        --target "$dir/planted_$s.fa" --hits "$dir/hits.bed" -o /dev/null 2> "$dir/err.txt"
      read -r f x < <(python3 - "$dir/hits.bed" "$dir/planted_$s.tsv" <<'PY'
import sys
copies = [l.split("\t") for l in open(sys.argv[2])]
hits = [l.split("\t") for l in open(sys.argv[1])]
found = sum(any(h[0] == c[0] and int(h[1]) < int(c[2]) and int(c[1]) < int(h[2]) for h in hits) for c in copies)
false = sum(not any(h[0] == c[0] and int(h[1]) < int(c[2]) and int(c[1]) < int(h[2]) for c in copies) for h in hits)
print(found, false)
PY
)
      found=$((found + f)); false=$((false + x))
      used="$used $(grep -o 'null of [0-9]*' "$dir/err.txt" | head -1 | awk '{print $3}')"
      # shellcheck disable=SC2086
      $bin/$sc -t "$threads" -k 6 -w 500 -s 500 --strand both "${nullarg[@]}" --query "$dir/query.fa" \
        --target "$dir/free_$s.fa" --hits "$dir/free.bed" -o "$dir/free.bg" 2> /dev/null
      w=$(grep -vc '^track' "$dir/free.bg")
      windows=$((windows + w))
      n=$(awk '{ n += ($3 - $2) / 500 } END { print n + 0 }' "$dir/free.bed")
      freeWindows=$((freeWindows + n))
    done
    tail=$(python3 -c "from math import erfc, sqrt; print(f'{$windows * 0.5 * erfc(4 / sqrt(2)):.1f}')")
    label="$sc"; label=${label//$dir\//}
    printf '%-50s %-8s %-7s %-12s %-11s %s\n' "$label" "${null/default/default:$used}" "$found/$((20 * sets))" "$false" "$freeWindows" "$tail over $windows windows"
  done
done
