#!/usr/bin/env bash
# Long words: the FASTA form of every scorer at k = 10 and 12 (letters, W 500, S 50, one
# thread pinned to CPU, default 3) on the first RECORDS (default 10000, about 20 Mb) records of
# the dm3 upstream set (bench/real_data.sh: DM3=FILE, or its stand-in), a 1,000-base query of
# lambda, and the same query twice (two queries); the masked scorers with all weights 1. For
# each: the shortest wall time of RUNS (default 3) runs as target bases per second and the peak memory;
# with BEFORE=dir (another build's bin/) its programs run alternating with this build's, on the
# same files. First the floor: sliding the window counts alone (kmercount_bench K W S).
#   [DM3=FILE] [LAMBDA=FILE] [RECORDS=10000] [CPU=3] [KS="10 12"] [RUNS=3] [BEFORE=dir] bench/longwords_bench.sh
set -eu
cd "$(dirname "$0")/.."
bash scripts/build.sh release
bin=build/release/bin
dir=build/bench
mkdir -p "$dir"
. bench/real_data.sh
dm3=$(upstream_fasta "$dir")
lambda=$(lambda_fasta "$dir")
records=${RECORDS:-10000}
cpu=${CPU:-3}
target=$dir/dm3_first_$records.fa
awk -v n="$records" '/^>/ { if (++r > n) exit } { print }' "$dm3" > "$target"
python3 - "$lambda" "$dir" <<'PY'
import sys
seq = ''.join(l.strip() for l in open(sys.argv[1]) if not l.startswith('>'))
open(sys.argv[2] + '/lw_q1.fa', 'w').write('>q1\n%s\n' % seq[:1000])
open(sys.argv[2] + '/lw_q2.fa', 'w').write('>q1\n%s\n>q2\n%s\n' % (seq[:1000], seq[:1000]))
PY
bases=$(grep -v '>' "$target" | tr -d '\n' | wc -c)
g++ -std=c++17 -O2 -I. bench/kmercount_bench.cpp build/release/fasta/libfasta.a build/release/src/libseqstats.a \
  build/release/common/libcommon.a -lz -lisal -pthread -o "$dir/kmercount_bench"
builds=("$bin")
[ -n "${BEFORE:-}" ] && builds=("$BEFORE" "$bin")
echo "target: $bases bases, $records records; one thread on CPU $cpu; W 500, S 50, letters"
for k in ${KS:-10 12}; do
  taskset -c "$cpu" "$dir/kmercount_bench" "$target" "$k" 500 50 2> /dev/null | sed 's/^/floor: /'
  ones=$dir/ones_$k.tab
  [ -s "$ones" ] || python3 -c "
import sys
n = 4 ** $k
sys.stdout.write('w\t0\t0' + '\t1' * n + '\n')" > "$ones"
  for prog in wordscan wordscan_masked wordscan_masked_mean; do
    extra=()
    [ $prog != wordscan ] && extra=(--weights "$ones")
    for q in 1 2; do
      for b in "${builds[@]}"; do
        best=0 peak=0
        for _ in $(seq "${RUNS:-3}"); do
          t0=$(date +%s%N)
          /usr/bin/time -f '%M' -o "$dir/lw_peak.txt" taskset -c "$cpu" "$b/$prog" -t 1 -k "$k" -w 500 -s 50 \
            --query "$dir/lw_q$q.fa" --target "$target" "${extra[@]}" > /dev/null 2> /dev/null
          t1=$(date +%s%N)
          if [ "$best" -eq 0 ] || [ $((t1 - t0)) -lt "$best" ]; then best=$((t1 - t0)); fi
          peak=$(cat "$dir/lw_peak.txt")
        done
        [ "$b" = "$bin" ] && label=this || label=before
        awk -v l="$label" -v p="$prog" -v k="$k" -v q="$q" -v b="$bases" -v ns="$best" -v m="$peak" \
          'BEGIN { printf "%-7s k=%-3s %-21s %d %s %8.3f s %8.2f Mb/s %7.0f MB\n", l, k, p, q, q == 1 ? "query  " : "queries", ns / 1e9, b * 1e3 / ns, m / 1024 }'
      done
    done
  done
done
