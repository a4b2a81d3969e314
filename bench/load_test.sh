#!/usr/bin/env bash
# Load test: memory must not grow with the size of the input.
#
# usage: [ROWS="100000 1000000"] [REGIONS="10000 100000"] [K=4] [THREADS="1 N"] bench/load_test.sh
# (an empty ROWS or REGIONS leaves that half out)
#
# Scorers: deterministic count tables from bench/gentables (words of K, letter backgrounds,
# 500-base windows shifted by 50, a 2,000-base query, random weights 0-9) with ROWS window rows
# each; every scorer runs over them at each thread count, its scores going to /dev/null.
# Region tools: deterministic mixed region sets from bench/gen_regions.py (REGIONS regions of
# 300 to 1,000 bases with planted overlaps); overlapfind runs at factor 0.5 and regionmerge
# applies the specsfile it wrote. Every run prints its wall time and peak resident memory.
# The inputs are kept in build/loadtest (LOAD_DATA=dir to change) and reused.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
rows_list=${ROWS-100000 1000000}
regions_list=${REGIONS-10000 100000}
k=${K:-4}
threads_list=${THREADS:-1 $(nproc)}
data=${LOAD_DATA:-$root/build/loadtest}

bash "$root/scripts/build.sh" release
bin="$root/build/release/bin"
mkdir -p "$data"
cd "$data"

# measure LABEL CMD...: runs CMD with standard output to /dev/null and prints its wall time and
# the peak resident set size of the child (getrusage of the children, so nothing else counts).
measure() {
  local label=$1; shift
  python3 - "$label" "$@" <<'PY'
import resource, subprocess, sys, time
label, cmd = sys.argv[1], sys.argv[2:]
start = time.monotonic()
with open("run.err", "wb") as err:
    rc = subprocess.call(cmd, stdout=subprocess.DEVNULL, stderr=err)
wall = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
print(f"  {label:<44} {wall:8.2f} s {peak:8.1f} MB   exit status {rc}")
if rc != 0:
    sys.stdout.write(open("run.err").read()[-2000:])
    sys.exit(rc)
PY
}

mb() { echo "$(( ($(stat -c %s "$1") + 500000) / 1000000 ))"; }

echo "== scorers: words of $k, letter backgrounds, 500-base windows shifted by 50 ($(nproc) CPUs)"
for rows in $rows_list; do
  p="scan-k$k-$rows"
  [ -f "$p.wt" ] || "$bin/gentables" "$p" "$k" 1 2000 500 50 "$rows" 7
  echo "$rows window rows: window table $(mb "$p.w") MB, background table $(mb "$p.wb") MB"
  for prog in wordscan wordscan_masked wordscan_masked_mean; do
    extra=()
    [ "$prog" = wordscan ] || extra=("$p.wt")
    for t in $threads_list; do
      measure "$prog -t $t" "$bin/$prog" -t "$t" "$p.q" "$p.w" "$p.qb" "$p.wb" 1 "$k" 1 50 "${extra[@]}"
    done
  done
done

echo "== region tools: mixed region sets, factor 0.5"
for n in $regions_list; do
  f="regions-$n.fa"
  [ -f "$f" ] || python3 "$root/bench/gen_regions.py" mixed "$n" 1 "$f"
  echo "$n regions: $(mb "$f") MB of region file"
  measure "overlapfind" "$bin/overlapfind" "$n" 1000 0.5 "$f"
  echo "  ($(grep -c '^merge' specsfile) merge actions in specsfile)"
  measure "regionmerge" "$bin/regionmerge" "$n" 1000 specsfile "$f"
  echo "  (filteredOutput: $(mb filteredOutput) MB)"
done
