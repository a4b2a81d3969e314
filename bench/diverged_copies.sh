#!/usr/bin/env bash
# Diverged copies: how many of COPIES planted copies of a 1000-base query each word choice
# finds at 20, 25, 30, 35 and 40% substitutions, and how many hits it makes in shuffled
# controls, with blastn as the reference. Targets are 100-kb stretches of the Klebsiella
# assemblies of Debian's kaptive-example, one copy each at a random place on a random strand
# (bench/diverged_copies.py says how the fixtures are made). The scorer: wordscan, letter
# background, windows of 500 every 50, both strands, --hits at robust z >= 4; a copy is
# found when a hit overlaps it. blastn: -task blastn, e-value 1e-5, both strands; found when
# an alignment overlaps the copy. The last column: the control's windows at z >= 4 against
# what a normal tail (3.17e-5 per window) promises.
#   [COPIES=40] bench/diverged_copies.sh       (as root it installs kaptive-example, ncbi-blast+)
set -eu
cd "$(dirname "$0")/.."
copies=${COPIES:-40}
. bench/debian_packages.sh
need=()
[ -d /usr/share/doc/kaptive/examples ] || need+=(kaptive-example)
command -v blastn >/dev/null || need+=(ncbi-blast+)
install_packages "${need[@]}"
bin=${BIN:-build/release/bin}
[ -x "$bin/wordscan" ] || bash scripts/build.sh release programs
dir=build/bench/diverged_copies
rm -rf "$dir"
mkdir -p "$dir"
python3 bench/diverged_copies.py make "$dir" "$copies"
declare -A words=([k6]="-k 6" [k8]="-k 8" [w6x1]="--spaced w6x1" [w6x4]="--spaced w6x4" [w8x4]="--spaced w8x4")
methods=(k6 k8 w6x1 w6x4 w8x4)
for target in level_20 level_25 level_30 level_35 level_40 control; do
  t=${target#level_}
  for m in "${methods[@]}"; do
    # shellcheck disable=SC2086
    "$bin/wordscan" ${words[$m]} --query "$dir/query.fa" --target "$dir/$target.fa" -w 500 -s 50 \
      --strand both --digits 12 --hits "$dir/${m}_$t.hits" -o "$dir/${m}_$t.bedGraph" 2>/dev/null
  done
  blastn -task blastn -evalue 1e-5 -query "$dir/query.fa" -subject "$dir/$target.fa" \
    -outfmt "6 sseqid sstart send evalue" > "$dir/blastn_$t.hits"
done
python3 bench/diverged_copies.py tally "$dir" "$copies" "${methods[@]}" blastn
