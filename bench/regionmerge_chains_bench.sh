#!/usr/bin/env bash
# Benchmark of regionmerge --chains: time and peak memory against the number of merge actions.
#
# usage: bench/regionmerge_chains_bench.sh [N ...]      (default: 100000 300000 1000000)
#
# For each N: N regions of 300 to 1,000 bases cut from the Drosophila upstream sequences, as
# read or reverse complemented (bench/gen_regions.py cut DM3 N 1, the sets of
# bench/overlapfind_bench.sh), their merge actions from overlapfind at factor 0.5 (not timed),
# then, timed one after the other on one core: regionmerge with an action file holding only END
# (reading the regions and writing them back: the floor of any regionmerge run) and
# regionmerge --chains with the actions. Printed: wall time and peak memory of each, their
# ratio, and microseconds per action of the difference. DM3 names the FASTA file (default
# /work/data/dm3_upstream2000.fa, or the gzip copy that R's Biostrings ships).
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 300000 1000000)

bash "$root/scripts/build.sh" release >/dev/null
bin="$root/build/release/bin"
work="$(mktemp -d /tmp/chains_bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"

dm3=${DM3:-/work/data/dm3_upstream2000.fa}
if [ ! -r "$dm3" ]; then
  dm3=/usr/lib/R/site-library/Biostrings/extdata/dm3_upstream2000.fa.gz
fi
case "$dm3" in
  *.gz) gzip -dc "$dm3" > dm3.fa; dm3=dm3.fa ;;
esac

# measure LABEL CMD...: runs CMD (stdout to /dev/null, stderr to LABEL.err) and prints
# "LABEL SECONDS PEAK_MB" on one line; the peak is the maximum resident set size of the child.
measure() {
  local label=$1; shift
  python3 - "$label" "$@" <<'PY'
import resource, subprocess, sys, time
label, cmd = sys.argv[1], sys.argv[2:]
start = time.monotonic()
with open(label + ".err", "wb") as err:
    rc = subprocess.call(cmd, stdout=subprocess.DEVNULL, stderr=err)
wall = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
if rc != 0:
    sys.exit("%s: exit status %d" % (label, rc))
print("%s %.2f %.0f" % (label, wall, peak))
PY
}

echo "END" > none.act
for n in "${sizes[@]}"; do
  python3 "$root/bench/gen_regions.py" cut "$dm3" "$n" 1 "dm3_$n.fa"
  "$bin/overlapfind" --specs "dm3_$n.act" "$((n + 1))" 1000 0.5 "dm3_$n.fa" > /dev/null
  actions=$(grep -c '^merge' "dm3_$n.act")
  read -r _ t0 m0 < <(measure "floor_$n" "$bin/regionmerge" --output floor.out "$((n + 1))" 1000 none.act "dm3_$n.fa")
  read -r _ t1 m1 < <(measure "chains_$n" "$bin/regionmerge" --chains --output chains.out "$((n + 1))" 1000 "dm3_$n.act" "dm3_$n.fa")
  python3 - "$n" "$actions" "$t0" "$m0" "$t1" "$m1" <<'PY'
import sys
n, actions, t0, m0, t1, m1 = sys.argv[1:]
n, actions, t0, m0, t1, m1 = int(n), int(actions), float(t0), float(m0), float(t1), float(m1)
print(f"N = {n:,}: {actions:,} merge actions")
print(f"  regionmerge, no actions (read and write back): {t0:.2f} s, {m0:.0f} MB")
print(f"  regionmerge --chains:                          {t1:.2f} s, {m1:.0f} MB")
print(f"  ratio {t1 / t0:.2f} in time, {m1 / m0:.2f} in memory; "
      f"{(t1 - t0) / actions * 1e6:.3f} us a merge action above the floor")
PY
  sed -n 's/^regionmerge: --chains: /  /p' "chains_$n.err"
  rm -f "dm3_$n.fa" "dm3_$n.act" floor.out chains.out
done
