#!/usr/bin/env bash
# The FASTA form on a gzip target against the same target uncompressed, on all threads: the
# dm3 2-kb upstream set (bench/real_data.sh: DM3=FILE, or its stand-in) four times over, 212 Mb, gzip -1. Words of
# 6, windows of 500 shifted by 50 (every base in ten windows) and by 500 (in one: the reading
# and inflating then bound the scan, not the scoring); one query of 1000 bases of lambda.
# Prints target bases per second, the best of three runs.
#   [DM3=FILE] [LAMBDA=FILE] [THREADS=all] bench/gzip_target_bench.sh
set -eu
cd "$(dirname "$0")/.."
bash scripts/build.sh release programs
bin=build/release/bin
dir=build/bench
threads=${THREADS:-$(nproc)}
mkdir -p "$dir"
. bench/real_data.sh
dm3=$(upstream_fasta "$dir")
lambda=$(lambda_fasta "$dir")
target=$dir/dm3x4.fa
[ -f "$target" ] || for _ in 1 2 3 4; do cat "$dm3"; done > "$target"
[ -f "$target.gz" ] || gzip -1 -c "$target" > "$target.gz"
python3 - "$lambda" "$dir/lambda_q1.fa" <<'PY'
import sys
seq = ''.join(l.strip() for l in open(sys.argv[1]) if not l.startswith('>'))
open(sys.argv[2], 'w').write('>lambda_0\n%s\n' % seq[:1000])
PY
bases=$(grep -v '>' "$target" | tr -d '\n' | wc -c)
echo "wordscan on $threads threads, $bases target bases, k=6 W=500"
for S in 50 500; do
  for f in "$target" "$target.gz"; do
    best=0
    for _ in 1 2 3; do
      t0=$(date +%s%N)
      "$bin/wordscan" -t "$threads" --query "$dir/lambda_q1.fa" --target "$f" -k 6 -w 500 -s "$S" > /dev/null 2> /dev/null
      t1=$(date +%s%N)
      if [ "$best" -eq 0 ] || [ $((t1 - t0)) -lt "$best" ]; then best=$((t1 - t0)); fi
    done
    awk -v f="$(basename "$f")" -v s="$S" -v b="$bases" -v ns="$best" \
      'BEGIN { printf "S=%-4s %-14s %7.3f s %8.1f Mb/s\n", s, f, ns / 1e9, b * 1e3 / ns }'
  done
done
