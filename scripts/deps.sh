#!/usr/bin/env bash
# Checks that the build tools and libraries are present. As root it installs what is missing;
# otherwise it prints the exact install line and fails.
set -u
need=()
command -v cmake   >/dev/null 2>&1 || need+=(cmake)
command -v g++     >/dev/null 2>&1 || need+=(g++)
command -v make    >/dev/null 2>&1 || need+=(make)
command -v python3 >/dev/null 2>&1 || need+=(python3)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/zlib.h ]        || need+=(zlib1g-dev)
if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${need[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${need[@]}" >&2 || exit 1
else
  echo "missing packages; install them with:" >&2
  echo "  sudo apt-get install -y ${need[*]}" >&2
  exit 1
fi
