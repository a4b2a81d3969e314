#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang++ (ASan + UBSan) into build/fuzz, runs
# every kept regression input (tests/fuzz/regress/<target>/) once, then fuzzes all targets at the
# same time for FUZZ_SECONDS each (default 60), each from a scratch copy of its seed corpus
# (tests/fuzz/corpus/<target>/), so the repository is never written. Any crash, leak, sanitizer
# report, mismatch or time-out fails the run and prints the path of the input that shows it.
#
#   FUZZ_SECONDS=600 bash scripts/fuzz.sh        # longer
#   FUZZ_TARGETS="fasta table" bash scripts/fuzz.sh
set -eu
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz.sh: FUZZ_SECONDS must be a whole number of seconds, got '$seconds'" >&2; exit 2 ;;
esac
targets=${FUZZ_TARGETS:-$(cd tests/fuzz && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')}

bash scripts/deps.sh build test
jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp)
scratch=
trap 'rm -rf "$log" "$scratch"' EXIT
if ! { CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON &&
       cmake --build build/fuzz --target fuzz_targets -j "$jobs"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "fuzz.sh: the fuzz build failed" >&2
  exit 1
fi
grep -i 'warning' "$log" >&2 || true
bin=build/fuzz/bin

# Scratch space: the targets' temporary files, the corpora they grow, their logs and anything
# they find. In memory where possible: the targets write a file for every input.
scratch=$(mktemp -d /dev/shm/wordscan-fuzz.XXXXXX 2>/dev/null || mktemp -d "${TMPDIR:-/tmp}/wordscan-fuzz.XXXXXX")
keep=$(pwd)/build/fuzz/findings  # what a failed run found is copied here
rm -rf "$keep"
export TMPDIR=$scratch/tmp
mkdir -p "$TMPDIR"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1

status=0
for t in $targets; do
  [ -x "$bin/fuzz_$t" ] || { echo "fuzz.sh: no fuzz target '$t'" >&2; exit 2; }
  [ -n "$(ls -A "tests/fuzz/corpus/$t" 2>/dev/null)" ] ||
    { echo "fuzz.sh: tests/fuzz/corpus/$t holds no seed" >&2; exit 2; }
  for f in tests/fuzz/regress/"$t"/*; do
    [ -e "$f" ] || continue
    if ! "$bin/fuzz_$t" "$f" >"$scratch/regress.log" 2>&1; then
      tail -n 40 "$scratch/regress.log" >&2
      echo "fuzz.sh: $t fails again on a kept input; reproduce with: $bin/fuzz_$t $f" >&2
      status=1
    fi
  done
done

echo "fuzzing $(echo $targets | wc -w) targets for ${seconds} s each, side by side"
pids=()
for t in $targets; do
  mkdir -p "$scratch/corpus/$t" "$scratch/found/$t"
  cp tests/fuzz/corpus/"$t"/* "$scratch/corpus/$t/"
  "$bin/fuzz_$t" "$scratch/corpus/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$scratch/found/$t/" \
    >"$scratch/$t.log" 2>&1 &
  pids+=($!)
done
i=0
for t in $targets; do
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$t.log")
    echo "  $t: ${runs:-?} inputs run, nothing found"
  else
    status=1
    tail -n 40 "$scratch/$t.log" >&2
    mkdir -p "$keep/$t"
    for f in "$scratch/found/$t"/*; do
      [ -e "$f" ] || continue
      cp "$f" "$keep/$t/"
      echo "fuzz.sh: $t failed; reproduce with: $bin/fuzz_$t $keep/$t/$(basename "$f")" >&2
    done
    echo "fuzz.sh: $t failed; its log: $keep/$t.log" >&2
    cp "$scratch/$t.log" "$keep/$t.log"
  fi
  i=$((i + 1))
done
exit $status
