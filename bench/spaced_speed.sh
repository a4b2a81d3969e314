#!/usr/bin/env bash
# Cost of spaced words against contiguous words of 6: every scorer scans the four Klebsiella
# assemblies of Debian's kaptive-example (21.8 Mb) with a 1000-base query cut from one of
# them (the longest contig's bases 200000 to 201000), windows of 500 every 50, both strands, one thread, as -k 6, -k 8 and --spaced w6x1,
# w6x4 and w8x4 (the masked ones with all weights 1). The runs take turns, REPEATS rounds;
# each one's median wall time and its ratio to -k 6 of the same scorer, all in this one run.
# M=3 (or another background word length) scans under that Markov background instead of
# letters, as -k 6, --spaced w6x1 and w6x4.
# EXACT=1 times nothing: it holds wordscan_masked's sums of spaced words under the order-2
# background against the word-by-word sums on the first 2 Mb of the assemblies (32 records),
# every pattern's score of every window (score_exactness), weights 1 and random, w6x4 and w6x1,
# and w6x4 by the sum over every word that the classes replaced.
#   [REPEATS=5] [M=1] [EXACT=1] bench/spaced_speed.sh       (as root it installs kaptive-example)
set -eu
cd "$(dirname "$0")/.."
repeats=${REPEATS:-5}
m=${M:-1}
. bench/debian_packages.sh
[ -d /usr/share/doc/kaptive/examples ] || install_packages kaptive-example
bin=${BIN:-build/release/bin}
[ -x "$bin/wordscan" ] || bash scripts/build.sh release programs
dir=build/bench/spaced_speed
mkdir -p "$dir"
zcat /usr/share/doc/kaptive/examples/*.fasta.gz > "$dir/target.fa"
python3 - "$dir" <<'PY'
import sys
d = sys.argv[1]
records, seq = [], None
for line in open(d + "/target.fa"):
    if line.startswith(">"):
        seq = []
        records.append(seq)
    else:
        seq.append(line.strip())
longest = max(("".join(r) for r in records), key=len)
query = longest[200000:201000]
assert len(query) == 1000 and set(query) <= set("ACGT")
open(d + "/query.fa", "w").write(">query\n" + query + "\n")
for k in (6, 8):
    open("%s/ones_%d.tab" % (d, k), "w").write("w\t0\t0" + "\t1" * 4 ** k + "\n")
with open(d + "/target_2mb.fa", "w") as out:
    bases = 0
    for line in open(d + "/target.fa"):
        if not line.startswith(">"):
            if bases >= 2000000:
                break
            bases += len(line.strip())
        out.write(line)
PY
if [ "${EXACT:-0}" = 1 ]; then
  [ -x build/release/bin/score_exactness ] || bash scripts/build.sh release
  for run in "ones w6x4" "random w6x4" "ones w6x1" "ones w6x4 every"; do
    echo "== weights, patterns: $run"
    # shellcheck disable=SC2086
    build/release/bin/score_exactness "$dir/target_2mb.fa" "$dir/query.fa" 6 3 500 50 $run
  done
  exit 0
fi
runs=("-k 6" "-k 8" "--spaced w6x1" "--spaced w6x4" "--spaced w8x4")
[ "$m" = 1 ] || runs=("-k 6" "--spaced w6x1" "--spaced w6x4")
echo "| scorer | words | median s | ratio to -k 6 |"
echo "|---|---|---|---|"
for prog in wordscan wordscan_masked wordscan_masked_mean; do
  declare -A times=()
  for _ in $(seq "$repeats"); do
    for words in "${runs[@]}"; do
      weights=
      if [ "$prog" != wordscan ]; then
        k=6; case "$words" in *8*) k=8 ;; esac
        weights="--weights $dir/ones_$k.tab"
      fi
      start=$(date +%s.%N)
      # shellcheck disable=SC2086
      "$bin/$prog" -t 1 -m "$m" $words $weights --query "$dir/query.fa" --target "$dir/target.fa" -w 500 -s 50 \
        --strand both -o /dev/null
      end=$(date +%s.%N)
      times[$words]="${times[$words]:-} $(echo "$end - $start" | bc)"
    done
  done
  python3 - "$prog" "${runs[@]}" <<PY
import statistics, sys
prog, runs = sys.argv[1], sys.argv[2:]
times = {$(for w in "${runs[@]}"; do printf '"%s": [%s], ' "$w" "$(echo ${times[$w]} | tr ' ' ',')"; done)}
base = statistics.median(times["-k 6"])
for w in runs:
    m = statistics.median(times[w])
    print("| %s | \`%s\` | %.2f | %.2f |" % (prog, w, m, m / base))
PY
  unset times
done
