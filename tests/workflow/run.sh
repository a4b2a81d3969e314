#!/usr/bin/env bash
# The workflow test: runs workflow/Snakefile on small inputs and compares its merged output with
# direct scans (test_workflow.py). Needs Debian's snakemake: installed here when missing and run
# as root; otherwise the test is skipped with a message. Usage: run.sh [BINDIR]
set -eu
cd "$(dirname "$0")/../.."
bin=${1:-build/release/bin}
if ! command -v snakemake >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: snakemake" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq snakemake >/dev/null
  else
    echo "SKIPPED the workflow test: snakemake is not installed" \
         "(install it with: sudo apt-get install -y snakemake)"
    exit 0
  fi
fi
python3 tests/workflow/test_workflow.py "$bin"
