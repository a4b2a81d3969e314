#!/usr/bin/env bash
# Two programs (two builds of one, say) on the same arguments, run in turn N times (default 7)
# on one core (CPU, default 5), output to /dev/null: the least CPU time (user + system,
# /usr/bin/time) of each and their ratio. CPU time and the alternation keep out most of what
# other work on a shared machine does to wall times.
#   [N=7] [CPU=5] bench/cpu_ab.sh PROGRAM_A PROGRAM_B ARGS...
set -eu
a=$1 b=$2
shift 2
t=$(mktemp)
trap 'rm -f "$t"' EXIT
best_a='' best_b=''
for _ in $(seq "${N:-7}"); do
  for which in a b; do
    prog=$a
    [ "$which" = b ] && prog=$b
    /usr/bin/time -f '%U %S' -o "$t" taskset -c "${CPU:-5}" "$prog" "$@" > /dev/null 2> /dev/null
    s=$(awk '{ print $1 + $2 }' "$t")
    if [ "$which" = a ]; then
      if [ -z "$best_a" ] || awk -v x="$s" -v y="$best_a" 'BEGIN { exit !(x < y) }'; then best_a=$s; fi
    else
      if [ -z "$best_b" ] || awk -v x="$s" -v y="$best_b" 'BEGIN { exit !(x < y) }'; then best_b=$s; fi
    fi
  done
done
awk -v x="$best_a" -v y="$best_b" 'BEGIN { printf "A %.2f s  B %.2f s  B/A %.3f\n", x, y, y / x }'
