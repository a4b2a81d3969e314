#!/usr/bin/env bash
# The bigWig writer on targets of many short records, and the programs' start-up, against the
# build of another commit (by default main, whose writer was libBigWig), in the same run.
#   - targets of N records of 250 bases (generated; names ctg1, ctg2, ... so that name order,
#     the files' order, is not target order), one 1-kb query, -k 6 -w 200 -s 25 (3 windows a
#     record): the bedGraph alone against the bedGraph with --bigwig, best of RUNS, each
#     build's runs alternating; the old build only up to OLD_MAX records (it grows with the
#     square of the records);
#   - start-up: LOOPS runs of `--version` of every program, best of 3 rounds alternating the
#     builds, and the shared libraries each links (ldd | wc -l).
#   [SIZES="25000 100000 1000000"] [OLD_MAX=100000] [RUNS=3] [THREADS=4] [LOOPS=200]
#   [OLD_REF=main | OLD_BIN=dir of built programs] bash bench/bigwig_bench.sh
set -eu
cd "$(dirname "$0")/.."
sizes=${SIZES:-25000 100000 1000000}
old_max=${OLD_MAX:-100000}
runs=${RUNS:-3}
threads=${THREADS:-4}
loops=${LOOPS:-200}
bash scripts/build.sh release programs
new=$PWD/build/release/bin
dir=$PWD/build/bench/bigwig
mkdir -p "$dir"
if [ -z "${OLD_BIN:-}" ]; then
  ref=${OLD_REF:-main}
  src=/tmp/bigwig_bench_old
  rm -rf "$src"
  mkdir -p "$src"
  git archive "$ref" | tar -x -C "$src"
  (cd "$src" && bash scripts/build.sh release programs)
  OLD_BIN=$src/build/release/bin
fi
old=$OLD_BIN
echo "new: $(git rev-parse --short HEAD) ($new); old: $old"

python3 - "$dir" $sizes <<'PY'
import os, random, sys
d = sys.argv[1]
rnd = random.Random(27)
pool = "".join(rnd.choice("ACGT") for _ in range(1 << 20))
with open(os.path.join(d, "query.fa"), "w") as f:
    f.write(">query\n" + pool[5000:6000] + "\n")
for n in map(int, sys.argv[2:]):
    path = os.path.join(d, "t%d.fa" % n)
    if os.path.exists(path):
        continue
    with open(path + ".part", "w") as f:
        for i in range(1, n + 1):
            at = rnd.randrange(len(pool) - 250)
            f.write(">ctg%d\n%s\n" % (i, pool[at:at + 250]))
    os.rename(path + ".part", path)
PY

# run BIN N [options]: wall seconds of one scan of the N-record target.
run() {
  local bin=$1 n=$2
  shift 2
  rm -f "$dir"/scan.*.bw
  /usr/bin/time -f %e -o "$dir/time.txt" "$bin/wordscan" -t "$threads" --query "$dir/query.fa" \
    --target "$dir/t$n.fa" -k 6 -w 200 -s 25 -o "$dir/scan.bedGraph" "$@" 2>/dev/null
  cat "$dir/time.txt"
}
best() { tr ' ' '\n' | sort -g | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf '%-9s %-5s %10s %10s %8s %10s\n' records build bedGraph +bigwig ratio bigWig-bytes
for n in $sizes; do
  builds="new"
  [ "$n" -le "$old_max" ] && builds="new old"
  declare -A plain=() with=()
  for _ in $(seq "$runs"); do
    for b in $builds; do
      bin=$new
      [ "$b" = old ] && bin=$old
      plain[$b]="${plain[$b]:-} $(run "$bin" "$n")"
      with[$b]="${with[$b]:-} $(run "$bin" "$n" --bigwig "$dir/scan")"
      [ "$b" = new ] && cp "$dir/scan.query.bw" "$dir/new.bw"
    done
  done
  for b in $builds; do
    p=$(echo ${plain[$b]} | best)
    w=$(echo ${with[$b]} | best)
    bytes=$([ "$b" = new ] && stat -c %s "$dir/new.bw" || stat -c %s "$dir/scan.query.bw")
    printf '%-9s %-5s %9ss %9ss %8s %10s\n' "$n" "$b" "$p" "$w" "$(ratio "$w" "$p")" "$bytes"
  done
  unset plain with
done

echo
echo "start-up: $loops runs of --version (best of 3 rounds, builds alternating); shared libraries"
printf '%-22s %9s %9s %7s %5s %5s\n' program old-ms new-ms ratio old new
for p in wordscan wordscan_masked wordscan_masked_mean wordcount overlapfind regionmerge; do
  declare -A t=()
  for _ in 1 2 3; do
    for b in old new; do
      bin=$new
      [ "$b" = old ] && bin=$old
      s=$(date +%s%N)
      for _ in $(seq "$loops"); do "$bin/$p" --version > /dev/null; done
      e=$(date +%s%N)
      t[$b]="${t[$b]:-} $(( (e - s) / loops / 1000 ))"
    done
  done
  o=$(echo ${t[old]} | best)
  w=$(echo ${t[new]} | best)
  printf '%-22s %9.2f %9.2f %7s %5d %5d\n' "$p" "$(awk -v x="$o" 'BEGIN{print x/1000}')" \
    "$(awk -v x="$w" 'BEGIN{print x/1000}')" "$(ratio "$w" "$o")" "$(ldd "$old/$p" | wc -l)" "$(ldd "$new/$p" | wc -l)"
  unset t
done
