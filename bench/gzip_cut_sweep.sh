#!/usr/bin/env bash
# Cut gzip files against gzip -t's verdict: a generated FASTA of MEGABASES million bases, packed
# as one gzip member, as two, and as BGZF, and a window count table packed as one member, each
# cut at CUTS random points (the same points every run) and once followed by stray bytes. Every
# cut is read by wordcount (the FASTA reader) from the file and from standard input, and the
# cut tables by wordscan (the table reader), and each verdict (read whole, or refused with
# status 1) is set against gzip -t's (status 0, or not). Prints, per file, the cuts gzip -t
# refuses and the reads that disagree with it; the last line counts every disagreement.
# usage: bench/gzip_cut_sweep.sh [MEGABASES [CUTS]]   (default 16 and 150)
# BIN=dir runs the programs of another build (default build/release/bin, built first).
set -eu
cd "$(dirname "$0")/.."
mb=${1:-16}
ncuts=${2:-150}
[ -n "${BIN:-}" ] || bash scripts/build.sh release programs > /dev/null
bin=${BIN:-build/release/bin}
dir=build/bench/cuts
mkdir -p "$dir"
fa=$dir/sweep_${mb}.fa
[ -f "$fa" ] || python3 bench/make_fasta.py "$mb" 8 "$fa"
[ -f "$fa.gz" ] || gzip -6 -c "$fa" > "$fa.gz"
[ -f "$fa.bgz" ] || python3 bench/make_bgzf.py "$fa" "$fa.bgz" 6
if [ ! -f "$fa.2.gz" ]; then
  half=$(( $(stat -c %s "$fa") / 2 ))
  { head -c $half "$fa" | gzip -6; tail -c +$((half + 1)) "$fa" | gzip -6; } > "$fa.2.gz"
fi
tab=$dir/sweep_${mb}.tab
if [ ! -f "$tab.gz" ]; then
  "$bin/wordcount" -w 20000 3 "$fa" | gzip -6 > "$tab.gz"
  "$bin/wordcount" -w 20000 1 "$fa" > "$tab.bkg"
  head -n 1 "$tab.bkg" > "$tab.qb"
  "$bin/wordcount" 3 <(head -c 200000 "$fa") > "$tab.q"
fi

# status 0: read whole; 1: refused; anything else is a fault of its own, shown as it is.
read_fasta() { "$bin/wordcount" 2 "$@" > /dev/null 2>&1; echo $?; }
read_table() { "$bin/wordscan" -t 4 "$tab.q" "$1" "$tab.qb" "$tab.bkg" 1 3 1 20000 > /dev/null 2>&1; echo $?; }

total=0
sweep() {  # sweep FILE KIND
  local f=$1 kind=$2 n refused=0 bad=0 cut
  n=$(stat -c %s "$f")
  local cuts
  cuts=$(python3 -c "import random; r = random.Random($n); print(' '.join(str(r.randrange(1, $n)) for _ in range($ncuts)))")
  for cut in $cuts stray; do
    if [ $cut = stray ]; then { cat "$f"; printf 'stray bytes\n'; } > "$dir/cut"; else head -c $cut "$f" > "$dir/cut"; fi
    local want=0
    gzip -t "$dir/cut" 2> /dev/null || want=1
    refused=$((refused + want))
    local file stdin
    if [ $kind = fasta ]; then
      file=$(read_fasta "$dir/cut"); stdin=$(read_fasta - < "$dir/cut")
    else
      file=$(read_table "$dir/cut"); stdin=$("$bin/wordscan" -t 4 "$tab.q" - "$tab.qb" "$tab.bkg" 1 3 1 20000 < "$dir/cut" > /dev/null 2>&1; echo $?)
    fi
    for got in "file $file" "stdin $stdin"; do
      set -- $got
      if [ "$2" != $want ]; then
        bad=$((bad + 1))
        echo "   $(basename "$f") cut at $cut: gzip -t status $want, $1 status $2"
      fi
    done
  done
  echo "$(basename "$f"): $n bytes, $((ncuts + 1)) cuts, gzip -t refuses $refused; reads that disagree: $bad"
  total=$((total + bad))
}
sweep "$fa.gz" fasta
sweep "$fa.2.gz" fasta
sweep "$fa.bgz" fasta
sweep "$tab.gz" table
echo "disagreements with gzip -t: $total"
