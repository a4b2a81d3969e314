#!/usr/bin/env bash
# Peak memory of the table readers on lines that never end: sparse files of NUL bytes with no
# newline (no disk used) and /dev/zero, as the window table, the query table and standard
# input of the scorers and as regionmerge's action file. Prints wall time, the maximum resident
# set size (/usr/bin/time) and how each run ended. Each run is limited to LIMIT_KB of address
# space (default 4,000,000 kB), so that a reader that grows without bound fails there
# (std::bad_alloc, SIGABRT) instead of filling the machine.
#   [BIN=dir] [LIMIT_KB=n] bench/longline_memory.sh
set -eu
cd "$(dirname "$0")/.."
if [ -z "${BIN:-}" ]; then bash scripts/build.sh release; fi
bin=$(cd "${BIN:-build/release/bin}" && pwd)
limit=${LIMIT_KB:-4000000}
dir=$(mktemp -d "${TMPDIR:-/tmp}/longline.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"
printf 'q\tx\t300\t80\t70\t75\t90\n' > q
printf 'q\tx\t300\t75\t75\t75\t75\n' > qb
printf 'w\tx\t300\t70\t80\t70\t80\n' > wb
printf '>a\nACGT\n' > r.fa
truncate -s 1G sparse1g
truncate -s 4G sparse4g
run() {  # label, then the command (standard input from $IN, default /dev/null)
  local label=$1; shift
  local status
  status=$( (ulimit -v "$limit"; /usr/bin/time -f '%e %M' -o time.txt "$@" < "${IN:-/dev/null}" > out.txt 2> err.txt; echo $?) ) || true
  read -r secs kb < <(tail -n 1 time.txt)
  local how="exit $status"
  [ "$status" -gt 128 ] && how="signal $((status - 128))"
  printf '%-46s %8s s %10s kB  %-10s %s\n' "$label" "$secs" "$kb" "$how" \
    "$(grep -a -v -E '^(Reading|Done with reading) ' err.txt out.txt | sed 's/^[^:]*://' | grep -a -v '^terminate' | head -n 1 | cut -c 1-60)"
}
run "window table: 1 GB sparse, no newline" "$bin/wordscan" q sparse1g qb wb 1 1 1 50
run "window table: 4 GB sparse, no newline" "$bin/wordscan" q sparse4g qb wb 1 1 1 50
run "window table: /dev/zero" "$bin/wordscan" q /dev/zero qb wb 1 1 1 50
run "query table: 1 GB sparse, no newline" "$bin/wordscan" sparse1g sparse1g qb wb 1 1 1 50
IN=sparse1g run "window table: 1 GB sparse on standard input" "$bin/wordscan" q - qb wb 1 1 1 50
run "regionmerge action file: /dev/zero" "$bin/regionmerge" 10 10 /dev/zero r.fa
run "overlapfind region file: '>' then /dev/zero" "$bin/overlapfind" 10 10 0.5 <(printf '>'; cat /dev/zero)
