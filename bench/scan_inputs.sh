# Sourced by the FASTA-form benchmarks: makes (once) in $dir the target of MEGABASES Mb
# ($target, bench/make_fasta.py, 4 records), a random 1000-base query ($query) and a weight
# table of ones for words of 6 ($dir/ones_6.tab), and defines run_ns.
mkdir -p "$dir"
target=$dir/fastamode_${mb}.fa
[ -f "$target" ] || python3 bench/make_fasta.py "$mb" 4 "$target"
query=$dir/query_1000.fa
[ -f "$query" ] || python3 -c "
import random
r = random.Random(1000)
s = ''.join(r.choice('ACGT') for _ in range(1000))
print('>query1000'); print(s)" > "$query"
printf 'w\t0\t0' > "$dir/ones_6.tab"
for _ in $(seq 4096); do printf '\t1' >> "$dir/ones_6.tab"; done
echo >> "$dir/ones_6.tab"

# run_ns COMMAND...: wall time of one run, in nanoseconds.
run_ns() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null 2>&1
  t1=$(date +%s%N)
  echo $((t1 - t0))
}
