# Sourced by the benchmarks: best() prints the best wall time in seconds, to two decimals, of
# $repeats runs of the command "$@" (its output dropped).
best() {
  local s e t b=
  for _ in $(seq "$repeats"); do
    s=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    e=$(date +%s.%N)
    t=$(awk "BEGIN{printf \"%.2f\", $e - $s}")
    if [ -z "$b" ] || awk "BEGIN{exit !($t < $b)}"; then b=$t; fi
  done
  echo "$b"
}
