#!/usr/bin/env bash
# What the workflow's files of the whole target cost when made from the shards' spools
# (--hits-from) against one more scan of the whole target, the way the workflow made them
# before: a target of MB megabases in RECORDS records (bench/make_fasta.py), scanned as RECORDS
# parts with the two queries of examples/query.fa, -k 6 -w 500 -s 100 --strand both
# --pseudocount 1 -t 8, in two settings:
#   report: --null 20; the bigWigs, the picture on one shared scale and the report;
#   browser: the bigWigs and the picture alone; the parts' spools at --null 0.
# For each it prints the best wall time of REPEATS runs of one scan of the whole target
# writing those files (the workflow's former extra job), of the parts' scans with their spools
# (and, for browser, without: the spool's own cost), and of --hits-from writing the same files
# from the spools (checked equal, byte for byte), each with its ratio to the whole scan, all
# measured in this one run; and the spools' size.
#   [MB=10 RECORDS=4 REPEATS=3] bench/spool_merge_bench.sh
set -eu
cd "$(dirname "$0")/.."
repo=$PWD
mb=${MB:-10}
records=${RECORDS:-4}
repeats=${REPEATS:-3}
bash scripts/build.sh release >/dev/null
bin=$repo/build/release/bin
dir=$repo/build/bench/spool_merge
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
python3 "$repo/bench/make_fasta.py" "$mb" "$records" whole.fa
awk '/^>/ { n++ } { print > ("part" n ".fa") }' whole.fa
ls part*.fa | sort -V | sed 's/\.fa$/.spool/' > spools.txt
scan=("$bin/wordscan" -t 8 -k 6 -w 500 -s 100 --strand both --pseudocount 1 --query "$repo/examples/query.fa")

. "$repo/bench/best_time.sh"
parts() {  # the parts' scans, one after another, with the options "$@" (and each its spool)
  local p
  for p in part*.fa; do
    "${scan[@]}" --target "$p" -o "${p%.fa}.bedGraph" "${@/SPOOL/${p%.fa}.spool}"
  done
}
ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }

echo "target: $mb Mb in $records records, 2 queries"
echo "| files | run | seconds | to the whole scan |"
echo "|---|---|---|---|"
for setting in report browser; do
  if [ $setting = report ]; then
    files=(--svg X.svg --svg-shared-scale --bigwig X --report X.html)
    null=(--null 20)
    spool=(--hit-spool SPOOL --null 20)
    named=(--target-name whole.fa)
  else
    files=(--svg X.svg --svg-shared-scale --bigwig X)
    null=()
    spool=(--hit-spool SPOOL --null 0)
    named=()
  fi
  rm -f single.* merged.*
  whole=$(best "${scan[@]}" --target whole.fa -o /dev/null "${null[@]}" "${files[@]//X/single}")
  echo "| $setting | one scan of the whole target | $whole | 1.00 |"
  if [ $setting = browser ]; then
    plain=$(best parts)
    echo "| $setting | the $records parts' scans, no spool | $plain | $(ratio "$plain" "$whole") |"
  fi
  spooled=$(best parts "${spool[@]}")
  echo "| $setting | the $records parts' scans, each with its spool | $spooled | $(ratio "$spooled" "$whole") |"
  merge=$(best "$bin/wordscan" -t 8 --hits-from spools.txt "${files[@]//X/merged}" "${named[@]}")
  for f in single.*; do cmp "$f" "merged${f#single}"; done
  echo "| $setting | --hits-from on the spools ($(du -cb part*.spool | awk 'END{printf "%.1f MB", $1 / 1e6}')), the same files | $merge | $(ratio "$merge" "$whole") |"
done
