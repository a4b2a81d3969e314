#!/usr/bin/env bash
# Writes the manual page of one program from its own --help and --version (help2man), so that
# the page and the help cannot differ. Usage: make_page.sh BINDIR PROGRAM "ONE-LINE SUMMARY" OUT
# The program runs by its bare name, so the page shows "wordscan", not the build path, and the
# CPU count the help mentions for -t is left out of the page (it is the build machine's).
set -eu
bindir=$1 program=$2 summary=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
PATH="$bindir:$PATH" help2man --no-info --no-discard-stderr --name="$summary" \
  --include="$here/see_also.h2m" --output="$out.tmp" "$program"
sed -i 's/, here [0-9][0-9]*)/)/' "$out.tmp"
mv "$out.tmp" "$out"
