#!/usr/bin/env bash
# Long queries in real assemblies: ten Klebsiella K loci of Debian's kaptive-data (20-30 kb
# each, GenBank turned to FASTA here) against the four example assemblies of kaptive-example
# (64-119 contigs, 5.3-5.7 Mb each), with blastn's best alignment as the truth. The ten are the
# true type of each assembly (the locus of the reference whose best alignment has the highest
# bit score) and the first loci of the reference to make up ten (the first ten alone hold none
# of the four true types). Runs `wordscan --strand both --hits --best` at the default words and
# windows and at -k 8 -w 20000 -s 2000, and prints one table row per setting and assembly:
# the true type, whether a hit of it lies over its alignment on the right strand, the rank of
# its best score there among the ten, the winner of --best there, the hits away from it, the
# bases in no window, and the wall time.
#   bench/long_queries.sh        (as root it installs kaptive-data, kaptive-example, ncbi-blast+)
set -eu
cd "$(dirname "$0")/.."
repo=$PWD
# What the bench reads, by the package that holds it.
missing=
for pair in kaptive-data:/usr/share/kaptive/reference_database kaptive-example:/usr/share/doc/kaptive/examples \
            ncbi-blast+:/usr/bin/blastn; do
  [ -e "${pair#*:}" ] || missing="$missing ${pair%%:*}"
done
if [ -n "$missing" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "needs: sudo apt-get install -y$missing" >&2; exit 1; }
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
fi
bash scripts/build.sh release >/dev/null
bin=$repo/build/release/bin
dir=$repo/build/bench/long_queries
rm -rf "$dir"
mkdir -p "$dir"
python3 bench/kaptive_loci.py "$dir/all.fa"
assemblies=()
for f in /usr/share/doc/kaptive/examples/*.fasta.gz; do
  a=$(basename "$f" .fasta.gz)
  assemblies+=("$a")
  zcat "$f" > "$dir/$a.fa"
  blastn -query "$dir/all.fa" -subject "$dir/$a.fa" -outfmt '6 qseqid sseqid pident length qlen sstart send bitscore' \
    -max_hsps 1 > "$dir/$a.blast"
done
# The ten queries: the true types, then the reference's first loci.
python3 - "$dir" "${assemblies[@]}" <<'PY'
import sys
d, names = sys.argv[1], sys.argv[2:]
order, seqs, cur = [], {}, None
for line in open(d + "/all.fa"):
    if line.startswith(">"):
        cur = line[1:].strip()
        order.append(cur)
        seqs[cur] = []
    else:
        seqs[cur].append(line)
pick = []
for a in names:
    best = max((l.split() for l in open(d + "/" + a + ".blast")), key=lambda f: float(f[7]))
    if best[0] not in pick:
        pick.append(best[0])
for q in order:
    if len(pick) == 10:
        break
    if q not in pick:
        pick.append(q)
with open(d + "/loci.fa", "w") as f:
    for q in pick:
        f.write(">" + q + "\n" + "".join(seqs[q]))
PY
printf '| settings | assembly | true type (blastn identity, aligned share of the locus) | hit of it over it, right strand | rank of its score there | `--best` there: winner (z (b); runner-up z (b)) | hits away from it | bases in no window | time |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
for setting in default long; do
  case $setting in
    default) opts=(--strand both) ;;
    long) opts=(-k 8 -w 20000 -s 2000 --strand both) ;;
  esac
  for a in "${assemblies[@]}"; do
    s=$(date +%s.%N)
    "$bin/wordscan" "${opts[@]}" --hits "$dir/$a.$setting.hits" --best "$dir/$a.$setting.best" \
      --query "$dir/loci.fa" --target "$dir/$a.fa" -o "$dir/$a.$setting.bg" 2> "$dir/$a.$setting.err"
    e=$(date +%s.%N)
    t=$(awk "BEGIN{printf \"%.1f\", $e - $s}")
    python3 - "$dir/$a" "$setting" "$t" "$a" "${opts[*]}" <<'PY'
import re, sys
base, setting, t, name, opts = sys.argv[1:]
queries = [l[1:].strip() for l in open(base.rsplit("/", 1)[0] + "/loci.fa") if l.startswith(">")]
# The truth: the locus whose best alignment scores highest, and where that alignment lies.
best = {}
for line in open(base + ".blast"):
    q, s, pid, length, qlen, ss, se, bits = line.split()
    if q not in queries:
        continue
    if q not in best or float(bits) > best[q][6]:
        best[q] = (s, min(int(ss), int(se)) - 1, max(int(ss), int(se)), "+" if int(ss) < int(se) else "-",
                   float(pid), int(length) / int(qlen), float(bits))
true = max(best, key=lambda q: best[q][6])
contig, lo, hi, strand, pid, cover, _ = best[true]
def overlaps(c, s, e):
    return c == contig and s < hi and e > lo
# The rank of the true type by each locus's highest score over windows that meet the alignment.
top, query = {}, None
for line in open(base + "." + setting + ".bg"):
    if line.startswith("track"):
        query = re.search(r'name="([^"]*)"', line).group(1)
        continue
    c, s, e, v = line.split()
    if overlaps(c, int(s), int(e)):
        top[query] = max(top.get(query, float("-inf")), float(v))
rank = 1 + sum(1 for q in top if top[q] > top.get(true, float("-inf")))
found, away = "no", 0
for line in open(base + "." + setting + ".hits"):
    if line.startswith("#"):
        continue
    f = line.split("\t")
    if overlaps(f[0], int(f[1]), int(f[2])):
        if f[3] == true and f[5] == strand:
            found = "yes"
    else:
        away += 1
winner = "none"
for line in open(base + "." + setting + ".best"):
    if line.startswith("#"):
        continue
    f = line.rstrip("\n").split("\t")
    if overlaps(f[0], int(f[1]), int(f[2])):
        winner = "%s (%s; %s %s)" % ("**" + f[3] + "**" if f[3] == true else f[3], f[7], f[8], f[10])
left = "0"
for line in open(base + "." + setting + ".err"):
    m = re.search(r"(\d+) of (\d+) target bases \(([0-9.]+%)\) lie in no window", line)
    if m:
        left = m.group(3)
print("| `%s` | %s | %s (%.1f%%, %.2f) | %s | %d of %d | %s | %d | %s | %s s |"
      % (opts, name, true, pid, cover, found, rank, len(top), winner, away, left, t))
PY
  done
done
