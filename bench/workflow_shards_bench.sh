#!/usr/bin/env bash
# Cost of the workflow's sharding: eight scans (two query sets of five Klebsiella capsule loci
# from Debian's kaptive-data against the four example assemblies of kaptive-example, 64 to 119
# contigs and 5.3 to 5.6 Mb each; -k 8, W 20000, S 2000, both strands) run as
#   - the eight direct runs of wordscan -t 8, one after another;
#   - the workflow with --cores 8 and threads 1 per job, at shard_bases 0 (a shard per record),
#     1000000 and the default (unset).
# Prints the jobs each run made, its wall time (best of REPEATS) and its ratio to the direct
# runs, all measured in this one run. The merged bedGraphs are checked against the direct ones.
#   [REPEATS=3] bench/workflow_shards_bench.sh       (as root it installs the two packages)
set -eu
cd "$(dirname "$0")/.."
repo=$PWD
repeats=${REPEATS:-3}
if [ ! -d /usr/share/doc/kaptive/examples ] || [ ! -d /usr/share/kaptive/reference_database ]; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq kaptive-example kaptive-data >/dev/null
  else
    echo "needs: sudo apt-get install -y kaptive-example kaptive-data" >&2
    exit 1
  fi
fi
bash scripts/build.sh release >/dev/null
bin=$repo/build/release/bin
dir=$repo/build/bench/workflow_shards
rm -rf "$dir"
mkdir -p "$dir/in"
# The first ten loci of the Klebsiella K locus reference, GenBank to FASTA, five per set.
python3 bench/kaptive_loci.py "$dir/in/all.fa"
awk -v dir="$dir/in" '/^>/ { n++ } n > 10 { exit } { print > (dir "/" (n <= 5 ? "lociA" : "lociB") ".fa") }' "$dir/in/all.fa"
rm "$dir/in/all.fa"
targets=()
for f in /usr/share/doc/kaptive/examples/*.fasta.gz; do targets+=("$f"); done
options=(-k 8 -w 20000 -s 2000 --strand both)

. "$repo/bench/best_time.sh"

direct_runs() {
  local q t n
  for q in "$dir/in/lociA.fa" "$dir/in/lociB.fa"; do
    for t in "${targets[@]}"; do
      n=$(basename "$q" .fa).$(basename "$t" .fasta.gz)
      "$bin/wordscan" -t 8 --query "$q" --target "$t" "${options[@]}" -o "$dir/direct.$n.bedGraph"
    done
  done
}

workflow_run() {  # a fresh run of the workflow on cfg.yaml in $dir/run
  rm -rf "$dir/run"
  mkdir -p "$dir/run"
  snakemake -s workflow/Snakefile --configfile "$dir/cfg.yaml" -d "$dir/run" --cores 8
}

direct=$(best direct_runs)

config() {  # config.yaml of a workflow run with shard_bases $1 ("" for the default)
  {
    echo "queries: [$dir/in/lociA.fa, $dir/in/lociB.fa]"
    echo "targets: [$(IFS=,; echo "${targets[*]}")]"
    echo "k: 8"; echo "W: 20000"; echo "S: 2000"; echo "strand: both"; echo "threads: 1"
    echo "bin: $bin"
    if [ -n "$1" ]; then echo "shard_bases: $1"; fi
  } > "$dir/cfg.yaml"
}
printf '%-22s %6s %8s %8s\n' run jobs seconds ratio
printf '%-22s %6s %8s %8s\n' "direct runs (-t 8)" 8 "$direct" 1.00
for bases in 0 1000000 ""; do
  config "$bases"
  run="$dir/run"
  jobs=$(workflow_run 2>&1 | sed -n 's/^\([0-9]*\) of \1 steps (100%) done$/\1/p')
  secs=$(best workflow_run)
  for f in "$dir"/direct.*.bedGraph; do
    n=${f#$dir/direct.}; n=${n%.bedGraph}
    cmp -s "$f" "$run/results/${n%%.*}/${n#*.}.bedGraph" || { echo "differs: $n" >&2; exit 1; }
  done
  printf '%-22s %6s %8s %8.2f\n' "shard_bases ${bases:-default}" "$jobs" "$secs" \
    "$(awk "BEGIN{print $secs / $direct}")"
done
