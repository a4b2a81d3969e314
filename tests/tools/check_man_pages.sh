#!/usr/bin/env bash
# Installs the build into a scratch prefix and reads every installed program's manual page the
# way a user does (man PROGRAM), as groff renders it: it must exist, render without warnings,
# name the program and the suite's version, and hold every option the program's --help lists.
# Usage: check_man_pages.sh BUILD_DIR
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "cmake --install failed"; exit 1; }
fail=0
n=0
for bin in "$prefix"/bin/*; do
  p=$(basename "$bin")
  n=$((n + 1))
  page=$prefix/share/man/man1/$p.1
  if [ ! -s "$page" ]; then echo "$p: no manual page $page"; fail=1; continue; fi
  # man finds the page by name from the prefix's man directory.
  text=$(MANPATH=$prefix/share/man MANWIDTH=200 man -P cat "$p" 2>/dev/null | col -b)
  if [ -z "$text" ]; then echo "$p: man $p shows nothing"; fail=1; continue; fi
  warnings=$(groff -man -Tascii -rHY=0 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "$p: groff warns: $warnings"; fail=1; }
  version=$("$bin" --version | sed 's/.* //')
  grep -q "^NAME" <<<"$text" || { echo "$p: no NAME section"; fail=1; }
  grep -q "^ *$p - " <<<"$text" || { echo "$p: NAME does not name $p"; fail=1; }
  grep -q "wordscan suite $version" <<<"$text" || { echo "$p: page does not carry version $version"; fail=1; }
  rendered=$(groff -man -Tascii -rHY=0 -rLL=200n "$page" 2>/dev/null | col -b)
  for opt in $("$bin" --help | grep -o -E -- '(^|[ ,])--?[a-z][a-z-]*' | sed 's/^[ ,]//' | sort -u); do
    grep -q -F -- "$opt" <<<"$rendered" || { echo "$p: option $opt of --help missing from the page"; fail=1; }
  done
done
[ "$n" -ge 6 ] || { echo "only $n programs installed"; fail=1; }
[ $fail -eq 0 ] && echo "$n manual pages installed and readable"
exit $fail
