#!/usr/bin/env bash
# Builds the suite twice (optimised, and with AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs every unit and end-to-end test in both builds (leaks count as failures there too),
# then runs the Snakemake workflow's test and fuzzes every reader for a bounded time
# (scripts/fuzz.sh; FUZZ_SECONDS per target, 60 by default).
set -eu
cd "$(dirname "$0")/.."
bash scripts/deps.sh build test
jobs=$(nproc 2>/dev/null || echo 2)
for kind in release asan; do
  echo "== $kind build"
  bash scripts/build.sh "$kind"
  UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "build/$kind" -j "$jobs" --output-on-failure
done
# The Snakemake workflow on the release programs; without snakemake (and not root) it is skipped.
echo "== workflow"
bash tests/workflow/run.sh build/release/bin
echo "== fuzz build"
bash scripts/fuzz.sh
