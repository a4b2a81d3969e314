#!/usr/bin/env bash
# Benchmark of overlapfind's indexed pair search.
#
# usage: bench/overlapfind_bench.sh [N ...]      (default: 1000 10000 100000)
#
# Environment: DM3 and LAMBDA name the FASTA files that the real-sequence sets are cut from
# (default: bench/real_data.sh's, lambda from Debian's bowtie2-examples and a stand-in of the
# upstream set), CUT_SIZES the sizes of the sets cut from DM3 (default 100000 300000
# 1000000), and BASELINE another overlapfind binary (an earlier build) that runs every
# real-sequence set as well, with its output checked to be the same.
#
# For each N: a deterministic mixed set (bench/gen_regions.py mixed N 1) of N regions of 300 to
# 1,000 bases with planted overlaps in both orientations, low-complexity regions and pure runs;
# overlapfind runs with factor 0.5 on one core, and the wall time and peak memory (maximum
# resident set size) are printed. At N = 1000 the pair-by-pair mode (--pairwise) runs as well
# and its console output and specsfile must be byte for byte the same. Then a low-complexity
# set (runs and tandem repeats meeting at region ends) of 2,000 regions is run at lengths of
# 300-1,000 and 3,000-10,000 bases, to show how time grows with region length.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)

bash "$root/scripts/build.sh" release
bin="$root/build/release/bin"
work="$(mktemp -d /tmp/overlapfind_bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# measure LABEL CMD...: runs CMD (stdout to LABEL.out, stderr to LABEL.err) and prints the wall
# time and the peak resident memory of the child process.
measure() {
  local label=$1; shift
  python3 - "$label" "$@" <<'PY'
import resource, subprocess, sys, time
label, cmd = sys.argv[1], sys.argv[2:]
start = time.monotonic()
with open(label + ".out", "wb") as out, open(label + ".err", "wb") as err:
    rc = subprocess.call(cmd, stdout=out, stderr=err)
wall = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
print(f"{label}: {wall:.2f} s wall, {peak:.0f} MB peak, exit status {rc}")
if rc != 0:
    sys.exit(rc)
PY
}

describe() {  # region count, total bases, qualifying pairs
  local fasta=$1 actions=$2
  local bases
  bases=$(grep -v '^>' "$fasta" | tr -d '\n' | wc -c)
  echo "  regions: $(grep -c '^>' "$fasta"), bases: $bases, qualifying pairs: $(grep -c '^merge' "$actions")"
  echo "  index: $(cat "$3")"
}

echo "== mixed sets, factor 0.5 ($(nproc) cores on the machine; overlapfind is single-threaded)"
for n in "${sizes[@]}"; do
  python3 "$root/bench/gen_regions.py" mixed "$n" 1 "mixed$n.fa"
  measure "indexed_N$n" "$bin/overlapfind" --stats "$((n + 1))" 1000 0.5 "mixed$n.fa"
  describe "mixed$n.fa" specsfile "indexed_N$n.err"
  if [ "$n" -le 1000 ]; then
    cp specsfile "indexed_N$n.act"
    measure "pairwise_N$n" "$bin/overlapfind" --pairwise "$((n + 1))" 1000 0.5 "mixed$n.fa"
    if cmp -s "pairwise_N$n.out" "indexed_N$n.out" && cmp -s specsfile "indexed_N$n.act"; then
      echo "  pairwise and indexed output: identical"
    else
      echo "  pairwise and indexed output: DIFFERENT" >&2
      exit 1
    fi
  fi
done

echo "== low-complexity sets, 2000 regions, factor 0.5"
for range in "300 1000" "3000 10000"; do
  set -- $range
  python3 "$root/bench/gen_regions.py" lowcomplexity 2000 "$1" "$2" 3 "low$1.fa"
  measure "indexed_low$1-$2" "$bin/overlapfind" --stats 2001 20000 0.5 "low$1.fa"
  describe "low$1.fa" specsfile "indexed_low$1-$2.err"
  if [ "$1" -eq 300 ]; then
    cp specsfile "low$1.act"
    measure "pairwise_low$1-$2" "$bin/overlapfind" --pairwise 2001 20000 0.5 "low$1.fa"
    if cmp -s "pairwise_low$1-$2.out" "indexed_low$1-$2.out" && cmp -s specsfile "low$1.act"; then
      echo "  pairwise and indexed output: identical"
    else
      echo "  pairwise and indexed output: DIFFERENT" >&2
      exit 1
    fi
  fi
done

# Real sequence: regions of 300 to 1,000 bases cut from the Drosophila upstream sequences (in
# both orientations), a dense set cut from the lambda genome, a set of which one region in
# twenty holds a long run of A or T at one end, and 8,000 copies of one region of 100 bases.
. "$root/bench/real_data.sh"
dm3=$(upstream_fasta "$root/build/bench")
lambda=$(lambda_fasta "$root/build/bench")
cut_sizes=(${CUT_SIZES:-100000 300000 1000000})
sets=()
if [ -r "$dm3" ]; then
  for n in "${cut_sizes[@]}"; do
    python3 "$root/bench/gen_regions.py" cut "$dm3" "$n" 1 "dm3_$n.fa"; sets+=("dm3_$n")
  done
fi
if [ -r "$lambda" ]; then
  python3 "$root/bench/gen_regions.py" cut "$lambda" 100000 1 lambda_100000.fa; sets+=(lambda_100000)
fi
python3 "$root/bench/gen_regions.py" runrich 100000 1 runrich_100000.fa; sets+=(runrich_100000)
python3 "$root/bench/gen_regions.py" identical 8000 100 1 identical_8000.fa; sets+=(identical_8000)

echo "== real-sequence, run-rich and identical sets, factor 0.5"
for set in "${sets[@]}"; do
  measure "indexed_$set" "$bin/overlapfind" --stats 1000001 1000 0.5 "$set.fa"
  describe "$set.fa" specsfile "indexed_$set.err"
  mv specsfile "indexed_$set.act"
  if [ "$set" = identical_8000 ]; then
    measure "pairwise_$set" "$bin/overlapfind" --pairwise 1000001 1000 0.5 "$set.fa"
    cmp -s "pairwise_$set.out" "indexed_$set.out" && cmp -s specsfile "indexed_$set.act" \
      && echo "  pairwise and indexed output: identical" || { echo "  DIFFERENT" >&2; exit 1; }
    rm -f "pairwise_$set.out"
  fi
  if [ -n "${BASELINE:-}" ]; then
    measure "baseline_$set" "$BASELINE" 1000001 1000 0.5 "$set.fa"
    cmp -s "baseline_$set.out" "indexed_$set.out" && cmp -s specsfile "indexed_$set.act" \
      && echo "  baseline and indexed output: identical" || { echo "  DIFFERENT" >&2; exit 1; }
    rm -f "baseline_$set.out"
  fi
  rm -f "indexed_$set.out" "indexed_$set.act" specsfile
done

if [ -r "$lambda" ]; then
  echo "== the lambda set with --both-strands"
  measure both_lambda "$bin/overlapfind" --both-strands --stats 1000001 1000 0.5 lambda_100000.fa
  describe lambda_100000.fa specsfile both_lambda.err
  echo "  of which r f: $(grep -c ' r f ' specsfile)"
  rm -f both_lambda.out specsfile
fi
