#!/usr/bin/env bash
# Builds the suite and scans the example windows against the example query with letter
# backgrounds: one line per window, its start offset and its score.
set -eu
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh release
bin=build/release/bin
echo "== wordscan: example query against 30 windows of 500 bases (word length 4, letter backgrounds)"
"$bin/wordscan" examples/query.counts examples/windows.counts examples/query.bkg examples/windows.bkg \
  1 4 1 100 2>/dev/null
