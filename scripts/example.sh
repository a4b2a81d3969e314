#!/usr/bin/env bash
# Builds the suite and scans the example target (examples/target.fa) against the two example
# queries (examples/query.fa) straight from FASTA: words of 6, letter backgrounds, windows of
# 500 bases every 50. Writes one bedGraph track per query to build/example/scan.bedGraph and the
# picture of the score profiles to examples/profile.svg, then shows the start of each track and
# its highest-scoring windows.
set -eu
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
bash scripts/build.sh release programs
bin=build/release/bin
mkdir -p build/example
"$bin/wordscan" --query examples/query.fa --target examples/target.fa -k 6 -m 1 -w 500 -s 50 \
  -o build/example/scan.bedGraph --svg examples/profile.svg
echo "== build/example/scan.bedGraph: $(grep -vc '^track' build/example/scan.bedGraph) windows in $(grep -c '^track' build/example/scan.bedGraph) tracks"
awk -F'\t' '
  /^track/ { if (n) report(); name = $0; sub(/.*name="/, "", name); sub(/".*/, "", name); print; n = 0; next }
  { if (n < 3) print; line[n] = $0; score[n] = $4; n++ }
  function report(   i, j, t) {
    print "..."
    for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (score[j] > score[i]) {
      t = score[i]; score[i] = score[j]; score[j] = t; t = line[i]; line[i] = line[j]; line[j] = t }
    print "highest windows for " name ":"
    for (i = 0; i < 3 && i < n; i++) print "  " line[i]
  }
  END { report() }' build/example/scan.bedGraph
echo "== examples/profile.svg: the score profile of every target record, one line per query"
