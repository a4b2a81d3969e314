#!/usr/bin/env bash
# Diverged copies: how many of COPIES planted copies of a 1000-base query each word choice
# finds at 20, 25, 30, 35 and 40% substitutions, and how many hits it makes in shuffled
# controls, with blastn as the reference. Targets are 100-kb stretches of the Klebsiella
# assemblies of Debian's kaptive-example, one copy each at a random place on a random strand
# (bench/diverged_copies.py says how the fixtures are made). The scorer: wordscan, letter
# background, windows of 500 every 50, both strands, --hits at z >= 4, twice: with --null 0
# (the robust z of the scores; rows named as the words) and with the default null of shuffled
# queries (the calibrated z; rows ending in "null"). A copy is found when a hit overlaps it.
# blastn: -task blastn, e-value 1e-5, both strands; found when an alignment overlaps the copy.
# The last column: the control's windows at z >= 4 against what the threshold promises
# (3.17e-5 per window): for the calibrated z, the windows of the z track (z (b)) at or above
# the smallest z (b) that reached calibrated z 4 (bench/diverged_copies.py says how).
# Then the calibration of the calibrated z on the control, for ten queries (the query and nine
# more made as it was): windows of 500 every 500 (windows touch, never overlap, so every
# window of a hit is at or above the threshold and a hit of L bases is L / 500 of them), hits
# at --min-z 3, 3.5 and 4, the windows at or above each, over the ten queries, against the
# count the threshold promises (query windows x (1 - Phi(z))).
#   [COPIES=40] [THREADS=8] bench/diverged_copies.sh  (as root it installs kaptive-example, ncbi-blast+)
set -eu
cd "$(dirname "$0")/.."
copies=${COPIES:-40}
threads=${THREADS:-8}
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
    "$bin/wordscan" -t "$threads" ${words[$m]} --query "$dir/query.fa" --target "$dir/$target.fa" -w 500 -s 50 \
      --strand both --digits 12 --null 0 --hits "$dir/${m}_$t.hits" -o "$dir/${m}_$t.bedGraph" 2>/dev/null
    # shellcheck disable=SC2086
    "$bin/wordscan" -t "$threads" ${words[$m]} --query "$dir/query.fa" --target "$dir/$target.fa" -w 500 -s 50 \
      --strand both --hits "$dir/${m}null_$t.hits" --z-track "$dir/${m}null_$t.z" -o /dev/null 2>/dev/null
  done
  blastn -task blastn -evalue 1e-5 -query "$dir/query.fa" -subject "$dir/$target.fa" \
    -outfmt "6 sseqid sstart send evalue" > "$dir/blastn_$t.hits"
done
python3 bench/diverged_copies.py tally "$dir" "$copies" "${methods[@]}" \
  "${methods[@]/%/null}" blastn
for m in "${methods[@]}"; do
  for z in 3 3.5 4; do
    # shellcheck disable=SC2086
    "$bin/wordscan" -t "$threads" ${words[$m]} --query "$dir/control_queries.fa" --target "$dir/control.fa" -w 500 -s 500 \
      --strand both --min-z "$z" --hits "$dir/${m}_calibration_$z.hits" -o /dev/null 2> "$dir/${m}_calibration_$z.err"
  done
done
python3 bench/diverged_copies.py calibration "$dir" "${methods[@]}"
