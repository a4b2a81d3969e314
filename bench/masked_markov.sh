#!/usr/bin/env bash
# The masked scorer under Markov backgrounds: `wordscan_masked -m 3` (order 2), FASTA form,
# k 6, W 500, S 50, a 1,000-base query of lambda, all weights 1, one thread pinned to CPU
# (default 3), with and without `--pseudocount 1`, on two targets: the first RECORDS (default
# 10000) records of the dm3 upstream set (bench/real_data.sh: DM3=FILE, or its stand-in) and
# the four Klebsiella assemblies of Debian's kaptive-example (real sequence, 21.6 Mb). First
# the floor of the same run, sliding the window counts alone (kmercount_bench FASTA 6 500 50,
# the fastest of RUNS runs); then for each scan the least CPU time (user + system) of RUNS
# (default 3) runs as target bases per second, its ratio to the floor and, with BEFORE=dir
# (another build's bin/), to that build, the two alternating on the same files. With BEFORE
# the bedGraphs of the two builds are also compared: identical, or how many lines differ.
#   [DM3=FILE] [LAMBDA=FILE] [RECORDS=10000] [CPU=3] [RUNS=3] [BEFORE=dir] bench/masked_markov.sh
#   (as root it installs kaptive-example and bowtie2-examples when missing)
set -eu
cd "$(dirname "$0")/.."
bash scripts/build.sh release
bin=build/release/bin
dir=build/bench
mkdir -p "$dir"
. bench/real_data.sh
[ -d /usr/share/doc/kaptive/examples ] || {
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq kaptive-example >&2 ||
      { apt-get update -qq >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq kaptive-example >&2; }
  else
    echo "masked_markov.sh: the assemblies come from Debian's kaptive-example: apt-get install -y kaptive-example" >&2
    exit 1
  fi
}
dm3=$(upstream_fasta "$dir")
lambda=$(lambda_fasta "$dir")
records=${RECORDS:-10000}
cpu=${CPU:-3}
upstream=$dir/mm_upstream_$records.fa
awk -v n="$records" '/^>/ { if (++r > n) exit } { print }' "$dm3" > "$upstream"
kleb=$dir/mm_klebsiella.fa
[ -s "$kleb" ] || zcat /usr/share/doc/kaptive/examples/*.fasta.gz > "$kleb"
python3 - "$lambda" "$dir" <<'PY'
import sys
seq = ''.join(l.strip() for l in open(sys.argv[1]) if not l.startswith('>'))
open(sys.argv[2] + '/mm_q1.fa', 'w').write('>q1\n%s\n' % seq[:1000])
open(sys.argv[2] + '/mm_ones_6.tab', 'w').write('w\t0\t0' + '\t1' * 4096 + '\n')
PY
g++ -std=c++17 -O2 -I. bench/kmercount_bench.cpp build/release/fasta/libfasta.a build/release/src/libseqstats.a \
  build/release/common/libcommon.a -lz -lisal -pthread -o "$dir/kmercount_bench"
builds=("$bin")
[ -n "${BEFORE:-}" ] && builds=("$BEFORE" "$bin")
t=$(mktemp)
trap 'rm -f "$t"' EXIT
echo "one thread on CPU $cpu; wordscan_masked -m 3 -k 6 -w 500 -s 50, weights 1, a 1000-base query"
for target in "$upstream" "$kleb"; do
  bases=$(grep -v '>' "$target" | tr -d '\n' | wc -c)
  floor=0
  for _ in $(seq "${RUNS:-3}"); do
    f=$(taskset -c "$cpu" "$dir/kmercount_bench" "$target" 6 500 50 2> /dev/null | awk '/^windows/ { print $(NF-1) }')
    floor=$(awk -v a="$floor" -v b="$f" 'BEGIN { print (b > a ? b : a) }')
  done
  echo "target $(basename "$target"): $bases bases; floor (sliding the counts alone) $floor Mb/s"
  for pc in 0 1; do
    declare -A best=()
    for _ in $(seq "${RUNS:-3}"); do
      for b in "${builds[@]}"; do
        [ "$b" = "$bin" ] && label=this || label=before
        /usr/bin/time -f '%U %S' -o "$t" taskset -c "$cpu" "$b/wordscan_masked" -t 1 -m 3 -k 6 -w 500 -s 50 \
          --pseudocount "$pc" --query "$dir/mm_q1.fa" --target "$target" --weights "$dir/mm_ones_6.tab" \
          -o "$dir/mm_out_$label.bg" 2> /dev/null
        s=$(awk '{ print $1 + $2 }' "$t")
        if [ -z "${best[$b]:-}" ] || awk -v x="$s" -v y="${best[$b]}" 'BEGIN { exit !(x < y) }'; then best[$b]=$s; fi
      done
    done
    for b in "${builds[@]}"; do
      [ "$b" = "$bin" ] && label=this || label=before
      awk -v l="$label" -v pc="$pc" -v b="$bases" -v s="${best[$b]}" -v f="$floor" -v s0="${best[${builds[0]}]}" \
        'BEGIN { r = b / s / 1e6; printf "%-6s --pseudocount %s  %7.2f s  %7.2f Mb/s  %.4f x the floor", l, pc, s, r, r / f;
                 if (l == "this" && s0 != s) printf "  %.2f x before", s0 / s; printf "\n" }'
    done
    if [ -n "${BEFORE:-}" ]; then
      a="$dir/mm_out_before.bg" c="$dir/mm_out_this.bg"
      if cmp -s "$a" "$c"; then echo "  bedGraphs of the two builds: identical"
      else echo "  bedGraphs of the two builds: $(diff "$a" "$c" | grep -c '^>') lines differ"; fi
    fi
    unset best
  done
done
