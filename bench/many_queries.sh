#!/usr/bin/env bash
# Time per query as queries grow: 10, 100 and 1,000 queries of 1,000 bases (pieces of phage
# lambda starting every 47 bases) against the first RECORDS (default 500, about 1 Mb) records of
# the dm3 upstream set (bench/real_data.sh), wordscan, k 6, W 500, S 50, one thread pinned to CPU
# (default 6): the CPU time (user + system) of each, per query, and as a multiple of that at 100.
# BEFORE=dir runs that build's wordscan too, alternating.
#   [DM3=FILE] [LAMBDA=FILE] [RECORDS=500] [CPU=6] [BEFORE=dir] bench/many_queries.sh
set -eu
cd "$(dirname "$0")/.."
bash scripts/build.sh release
dir=build/bench
mkdir -p "$dir"
. bench/real_data.sh
dm3=$(upstream_fasta "$dir")
lambda=$(lambda_fasta "$dir")
records=${RECORDS:-500}
target=$dir/mq_first_$records.fa
awk -v n="$records" '/^>/ { if (++r > n) exit } { print }' "$dm3" > "$target"
python3 - "$lambda" "$dir" <<'PY'
import sys
seq = ''.join(l.strip() for l in open(sys.argv[1]) if not l.startswith('>'))
for n in (10, 100, 1000):
    with open('%s/mq_%d.fa' % (sys.argv[2], n), 'w') as f:
        for i in range(n):
            at = (i * 47) % (len(seq) - 1000)
            f.write('>lambda_%d\n%s\n' % (i, seq[at:at + 1000]))
PY
t=$(mktemp)
trap 'rm -f "$t"' EXIT
builds=(build/release/bin)
[ -n "${BEFORE:-}" ] && builds=("$BEFORE" build/release/bin)
declare -A cpu
for n in 10 100 1000; do
  for b in "${builds[@]}"; do
    /usr/bin/time -f '%U %S' -o "$t" taskset -c "${CPU:-6}" "$b/wordscan" -t 1 -k 6 -w 500 -s 50 \
      --query "$dir/mq_$n.fa" --target "$target" -o /dev/null 2> /dev/null
    cpu["$b $n"]=$(awk '{ print $1 + $2 }' "$t")
  done
done
for b in "${builds[@]}"; do
  [ "$b" = build/release/bin ] && label=this || label=before
  for n in 10 100 1000; do
    awk -v l="$label" -v n="$n" -v s="${cpu["$b $n"]}" -v h="${cpu["$b 100"]}" \
      'BEGIN { printf "%-7s %5d queries %7.2f s  %6.2f ms a query  %5.2fx that at 100\n", l, n, s, 1000 * s / n, (s / n) / (h / 100) }'
  done
done
