# Sourced by the benchmarks that read real sequence. Each function prints the path of a plain
# FASTA file, made once in the folder it is given:
#   lambda_fasta DIR    the genome of phage lambda (NCBI NC_001416.1, 48,502 bases), from
#                       Debian's bowtie2-examples, installed here when missing (as root;
#                       otherwise the install line is printed), or the file LAMBDA names;
#   upstream_fasta DIR  the file DM3 names (the figures of bench/README.md were measured with
#                       UCSC's dm3 upstream2000.fa: 26,454 Drosophila 2-kb upstream sequences),
#                       or else a stand-in of the same shape that bench/make_fasta.py writes:
#                       26,454 random records of 2,003 bases (their composition is uniform, so
#                       the scores differ from real sequence; the costs are alike);
#   lambda_queries DIR  100 queries of 1,000 bases of lambda_fasta's genome, starting every 480
#                       bases (the queries of bench/queries_vs_blastn.sh).
lambda_fasta() {
  local dir=$1 packaged=/usr/share/doc/bowtie2/examples/reference/lambda_virus.fa.gz
  if [ -n "${LAMBDA:-}" ]; then echo "$LAMBDA"; return; fi
  if [ ! -f "$packaged" ]; then
    if [ "$(id -u)" -eq 0 ]; then
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq bowtie2-examples >&2 ||
        { apt-get update -qq >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq bowtie2-examples >&2; } ||
        { echo "real_data.sh: could not install bowtie2-examples" >&2; return 1; }
    else
      echo "real_data.sh: the lambda genome comes from Debian's bowtie2-examples: apt-get install -y bowtie2-examples (or set LAMBDA=FILE)" >&2
      return 1
    fi
  fi
  mkdir -p "$dir"
  [ -s "$dir/lambda.fa" ] || gzip -dc "$packaged" > "$dir/lambda.fa"
  echo "$dir/lambda.fa"
}

# debian_tool COMMAND PACKAGE: installs Debian's PACKAGE when COMMAND is missing (as root;
# otherwise prints the install line and fails).
debian_tool() {
  command -v "$1" > /dev/null && return 0
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$2" >&2 ||
      { apt-get update -qq >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$2" >&2; }
  else
    echo "real_data.sh: $1 comes from Debian's $2: apt-get install -y $2" >&2
    return 1
  fi
}

upstream_fasta() {
  local dir=$1
  if [ -n "${DM3:-}" ]; then echo "$DM3"; return; fi
  mkdir -p "$dir"
  [ -s "$dir/upstream_standin.fa" ] || python3 "$(dirname "${BASH_SOURCE[0]}")/make_fasta.py" 53 26454 "$dir/upstream_standin.fa.tmp" >&2
  [ -s "$dir/upstream_standin.fa" ] || mv "$dir/upstream_standin.fa.tmp" "$dir/upstream_standin.fa"
  echo "$dir/upstream_standin.fa"
}

lambda_queries() {
  local dir=$1 lambda queries=$1/blastcmp_q100.fa
  lambda=$(lambda_fasta "$dir")
  python3 - "$lambda" "$queries" <<'PY'
import sys
seq = ''.join(l.strip() for l in open(sys.argv[1]) if not l.startswith('>'))
with open(sys.argv[2], 'w') as f:
    for i in range(100):
        f.write('>lambda_%d\n%s\n' % (i * 480, seq[i * 480:i * 480 + 1000]))
PY
  echo "$queries"
}
