#!/usr/bin/env bash
# Checks that the tools and libraries are present. Usage: deps.sh [build] [test]
#   build  what building and running the programs needs (scripts/example.sh asks for this only)
#   test   what the tests and the fuzzing add: GoogleTest, Python, clang and libFuzzer's runtime,
#          the two bigWig readers the tests hold the tracks against (pyBigWig, rtracklayer),
#          chromium (the report page), bedtools and tabix (clients of the outputs)
# With no argument it checks both. As root it installs what is missing; otherwise it prints the
# exact install line and fails.
set -u
groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(build test)
want_build=0 want_test=0
for g in "${groups[@]}"; do
  case "$g" in
    build) want_build=1 ;;
    test)  want_test=1 ;;
    *) echo "deps.sh: unknown group '$g' (build or test)" >&2; exit 2 ;;
  esac
done
need=()
if [ $want_build -eq 1 ]; then
  command -v cmake >/dev/null 2>&1 || need+=(cmake)
  command -v g++   >/dev/null 2>&1 || need+=(g++)
  command -v make  >/dev/null 2>&1 || need+=(make)
  [ -f /usr/include/zlib.h ]   || need+=(zlib1g-dev)
  [ -f /usr/include/isa-l/igzip_lib.h ] || need+=(libisal-dev)
  # The manual pages are made from each program's --help at build time.
  command -v help2man >/dev/null 2>&1 || need+=(help2man)
fi
# The fuzz targets (scripts/fuzz.sh) need clang++ and libFuzzer's runtime, which Debian ships
# apart from the compiler (libclang-rt-<version>-dev, only recommended by clang).
fuzzer_links() {
  local dir
  dir=$(mktemp -d) || return 1
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$dir/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1
  local ok=$?
  rm -rf "$dir"
  return $ok
}
clang_version() {
  if command -v clang++ >/dev/null 2>&1; then
    clang++ -dumpversion | cut -d. -f1
  else
    apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1
  fi
}
if [ $want_test -eq 1 ]; then
  command -v python3 >/dev/null 2>&1 || need+=(python3)
  # The test of the installed manual pages reads them with man and groff.
  command -v man >/dev/null 2>&1 || need+=(man-db)
  command -v col >/dev/null 2>&1 || need+=(bsdextrautils)
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  /usr/bin/python3 -c 'import pyBigWig' >/dev/null 2>&1 || need+=(python3-pybigwig)
  [ -f /usr/lib/R/site-library/rtracklayer/DESCRIPTION ] || need+=(r-bioc-rtracklayer)
  # The report page is tested in a real browser.
  command -v chromium >/dev/null 2>&1 || need+=(chromium)
  # Real clients of the outputs: bedtools (sorted input), tabix and bgzip (compressed tracks).
  command -v bedtools >/dev/null 2>&1 || need+=(bedtools)
  command -v tabix >/dev/null 2>&1 || need+=(tabix)
  if ! command -v clang++ >/dev/null 2>&1 || ! fuzzer_links; then
    command -v clang++ >/dev/null 2>&1 || need+=(clang)
    v=$(clang_version)
    need+=("libclang-rt-${v:-14}-dev")
  fi
fi
if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${need[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${need[@]}" >&2 || exit 1
  # The runtime's version follows the compiler that was just installed.
  if [ $want_test -eq 1 ] && ! fuzzer_links; then
    v=$(clang_version)
    apt-get install -y -qq "libclang-rt-$v-dev" >&2 && fuzzer_links ||
      { echo "deps.sh: clang++ -fsanitize=fuzzer still does not link" >&2; exit 1; }
  fi
else
  echo "missing packages; install them with:" >&2
  echo "  sudo apt-get install -y ${need[*]}" >&2
  exit 1
fi
