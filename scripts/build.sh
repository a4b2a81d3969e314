#!/usr/bin/env bash
# Usage: scripts/build.sh <release|asan> [programs]  -- configures and builds into build/<kind>.
# With "programs" the tests are left out, so GoogleTest and Python are not needed.
set -eu
cd "$(dirname "$0")/.."
kind=${1:-release}
case "$kind" in
  release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON) ;;
  *) echo "build.sh: unknown build kind '$kind' (release or asan)" >&2; exit 2 ;;
esac
case "${2:-}" in
  '') flags+=(-DSUITE_TESTS=ON) ;;
  programs) flags+=(-DSUITE_TESTS=OFF) ;;
  *) echo "build.sh: unknown second argument '$2' (programs, or none)" >&2; exit 2 ;;
esac
jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B "build/$kind" "${flags[@]}" && cmake --build "build/$kind" -j "$jobs"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "build.sh: the $kind build failed" >&2
  exit 1
fi
grep -i 'warning' "$log" >&2 || true
