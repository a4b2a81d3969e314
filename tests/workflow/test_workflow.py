#!/usr/bin/env python3
"""Runs the Snakemake workflow (workflow/Snakefile) in a scratch folder and holds its merged
bedGraphs and pictures to those of one direct scan of each whole target, byte for byte.

usage: test_workflow.py BINDIR

1. The example (examples/query.fa against examples/target.fa, wordscan), with the scan of one
   shard killed: the run fails and leaves the other shard; the rerun plans only the missing
   shard's scan and the merges, leaves the finished shard untouched, removes the killed
   scan's temporary file, and its merged output equals the direct scan; a third run has
   nothing to do.
2. wordscan_masked_mean with a Markov background on the edge-case targets of
   make_fixtures.py (a gzip target, records without bases, CRLF, a shard of packed records, a
   target without any window), two query sets; the pictures keep the 3 records with the
   highest scores, chosen across the shards as one scan chooses them.
3. The SLURM profile, with stand-ins for sbatch, sacct and scancel that run each job at once
   on this machine: the jobs are submitted with the threads and resources of their rules, and
   the outputs equal the direct scan.
4. The split of bad targets: one message in the form of the suite, status 1, no output folder
   and no temporary one.
5. Dry runs (-n) in fresh folders, before any split has run: the shipped config.yaml and a
   config of one's own each plan the split, the merges and the final job, and write nothing.
"""
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SNAKEFILE = os.path.join(REPO, "workflow", "Snakefile")
SPLIT = os.path.join(REPO, "workflow", "scripts", "split_fasta.py")
EXAMPLE_QUERY = os.path.join(REPO, "examples", "query.fa")
EXAMPLE_TARGET = os.path.join(REPO, "examples", "target.fa")
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)
    return ok


def snakemake(work, config, *args, env=None):
    """Runs snakemake on `config` (written as cfg.yaml) in `work`; returns the process."""
    cfg = os.path.join(work, "cfg.yaml")
    with open(cfg, "w") as f:
        json.dump(config, f)  # JSON is YAML
    cmd = ["snakemake", "-s", SNAKEFILE, "--configfile", cfg, "-d", work, *args]
    try:
        return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              env=env, timeout=180)
    except subprocess.TimeoutExpired as e:  # a job that never counts as ended, for one
        out = e.stdout.decode(errors="replace") if isinstance(e.stdout, bytes) else e.stdout or ""
        return subprocess.CompletedProcess(cmd, -1, f"timed out: {' '.join(cmd)}\n{out}")


def planned(work, config):
    """The jobs a dry run plans, by rule, from snakemake's job table."""
    proc = snakemake(work, config, "-n")
    if proc.returncode != 0:
        sys.stdout.write(proc.stdout)
        return None
    jobs = {}
    lines = proc.stdout.splitlines()
    if "Job stats:" in lines:
        for line in lines[lines.index("Job stats:") + 3:]:
            fields = line.split()
            if not fields or fields[0] == "total":
                break
            jobs[fields[0]] = int(fields[1])
    return jobs


def direct(bindir, config, query, target, out):
    """One scan of the whole target; returns the bedGraph and the picture it wrote."""
    cmd = [os.path.join(bindir, config["program"]), "-t", "1", "--query", query, "--target", target,
           "-k", str(config["k"]), "-m", str(config["m"]), "-w", str(config["W"]),
           "-s", str(config["S"]), "-o", out + ".bedGraph", "--svg", out + ".svg",
           "--svg-records", str(config.get("svg_records", 100))]
    if config["program"] != "wordscan":
        cmd += ["--weights", config["weights"]]
    subprocess.run(cmd, check=True, stderr=subprocess.DEVNULL)
    return read(out + ".bedGraph"), read(out + ".svg")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def stem(path):
    name = os.path.basename(path)
    for ending in (".gz", ".fa"):
        if name.endswith(ending):
            name = name[:-len(ending)]
    return name


def check_merged(bindir, work, config, label):
    for query in config["queries"]:
        for target in config["targets"]:
            pair = f"{stem(query)}/{stem(target)}"
            want = direct(bindir, config, query, target, os.path.join(work, "direct"))
            for got, expected, kind in zip(
                    (os.path.join(work, "results", pair + ".bedGraph"),
                     os.path.join(work, "results", pair + ".svg")), want, ("bedGraph", "svg")):
                check(os.path.exists(got) and read(got) == expected,
                      f"{label}: merged {pair}.{kind} equals the direct scan")


def temp_files(work):
    return [os.path.join(d, n) for d, _, names in os.walk(os.path.join(work, "results"))
            for n in names if ".tmp" in n]


def killed_shard(bindir, scratch):
    """Case 1: a killed scan job, then the rerun."""
    work = os.path.join(scratch, "killed")
    wrappers = os.path.join(scratch, "killer-bin")
    os.makedirs(work)
    os.makedirs(wrappers)
    flag = os.path.join(scratch, "kill-s2")
    # The scorer as the workflow calls it, but killed outright when it is to scan shard s2
    # while the flag is there (as a cluster kills a job), leaving a temporary output file as a
    # scorer killed while writing does.
    with open(os.path.join(wrappers, "wordscan"), "w") as f:
        f.write(f"""#!/bin/bash
prev=
for a; do
  [ "$prev" = -o ] && out=$a
  case $a in */s2.fa) [ -e {flag} ] && kill=1;; esac
  prev=$a
done
[ -n "${{kill-}}" ] && : > "$out.tmp.Kd9x2Q" && kill -9 $$
exec {os.path.join(bindir, "wordscan")} "$@"
""")
    os.chmod(os.path.join(wrappers, "wordscan"), 0o755)
    open(flag, "w").close()
    config = {"queries": [EXAMPLE_QUERY], "targets": [EXAMPLE_TARGET], "program": "wordscan",
              "k": 6, "m": 1, "W": 500, "S": 50, "threads": 2, "bin": wrappers}
    shards = os.path.join(work, "results", "work", "shards", "query", "target")

    first = snakemake(work, config, "--cores", "4", "--keep-going")
    check(first.returncode != 0, "killed job: the run fails")
    check(os.path.exists(os.path.join(shards, "s1.bedGraph")) and
          not os.path.exists(os.path.join(shards, "s2.bedGraph")) and
          not os.path.exists(os.path.join(work, "results", "query", "target.bedGraph")),
          "killed job: shard s1 is done, s2 and the merged output are not there")

    os.unlink(flag)
    check(planned(work, config) == {"scan": 1, "merge_bedgraph": 1, "merge_svg": 1, "all": 1},
          "killed job: the rerun plans the one missing scan and the merges")
    done = {n: os.stat(os.path.join(shards, n)).st_mtime_ns for n in ("s1.bedGraph", "s1.svg")}
    second = snakemake(work, config, "--cores", "4")
    if not check(second.returncode == 0, "killed job: the rerun succeeds"):
        sys.stdout.write(second.stdout)
    check(all(os.stat(os.path.join(shards, n)).st_mtime_ns == t for n, t in done.items()),
          "killed job: the rerun leaves the finished shard as it was")
    check(not temp_files(work), "killed job: the rerun removes the killed scan's temporary file")
    check_merged(bindir, work, config, "killed job")
    check(planned(work, config) == {}, "killed job: a third run has nothing to do")


def edge_targets(bindir, scratch):
    """Case 2: a masked scorer with Markov backgrounds on the edge-case targets."""
    work = os.path.join(scratch, "edges")
    os.makedirs(work)
    subprocess.run([sys.executable, os.path.join(HERE, "make_fixtures.py"), work], check=True)
    config = {"queries": [EXAMPLE_QUERY, os.path.join(work, "short.fa")],
              "targets": [os.path.join(work, n) for n in ("edge.fa", "packed.fa.gz", "hollow.fa")],
              "program": "wordscan_masked_mean", "weights": os.path.join(work, "weights3.tab"),
              "k": 3, "m": 2, "W": 200, "S": 30, "threads": 1, "shard_bases": 1000, "bin": bindir,
              "svg_records": 3}
    proc = snakemake(work, config, "--cores", "4")
    if not check(proc.returncode == 0, "edge targets: the workflow runs"):
        sys.stdout.write(proc.stdout)
        return
    with open(os.path.join(work, "results", "work", "records", "edge", "records.tsv")) as f:
        shard_of = [line.split("\t")[0] for line in f]
    check(len(shard_of) == 6 and len(set(shard_of)) < len(shard_of),
          "edge targets: all 6 records split, small ones packed into shared shards")
    check_merged(bindir, work, config, "edge targets")


FAKE_SBATCH = """#!/bin/bash
# Runs the job script at once in the background; its job id is its process id.
printf '%s\\n' "$*" >> {jobs}/submitted
script=${{@: -1}}
( bash "$script" > {jobs}/$BASHPID.out 2>&1; echo $? > {jobs}/$BASHPID.rc ) > /dev/null 2>&1 &
echo $!
"""
FAKE_SACCT = """#!/bin/bash
# The state of the job given with -j, as sacct -X -n -P -o State prints it.
while [ $# -gt 0 ]; do [ "$1" = -j ] && id=$2; shift; done
if [ ! -e {jobs}/$id.rc ]; then echo RUNNING
elif [ "$(cat {jobs}/$id.rc)" = 0 ]; then echo COMPLETED
else echo FAILED; fi
"""


def slurm_profile(bindir, scratch):
    """Case 3: the SLURM profile with stand-ins for the SLURM commands."""
    work = os.path.join(scratch, "slurm")
    fake = os.path.join(scratch, "fake-slurm")
    jobs = os.path.join(scratch, "fake-jobs")
    for d in (work, fake, jobs):
        os.makedirs(d)
    for name, text in (("sbatch", FAKE_SBATCH), ("sacct", FAKE_SACCT),
                       ("scancel", "#!/bin/sh\nexit 0\n")):
        with open(os.path.join(fake, name), "w") as f:
            f.write(text.format(jobs=jobs))
        os.chmod(os.path.join(fake, name), 0o755)
    config = {"queries": [EXAMPLE_QUERY], "targets": [EXAMPLE_TARGET], "program": "wordscan",
              "k": 6, "m": 1, "W": 500, "S": 50, "threads": 3, "mem_mb": 1500, "runtime": 90,
              "bin": bindir}
    # CI=true makes snakemake ask for the jobs' states every second instead of every 10.
    env = dict(os.environ, PATH=fake + os.pathsep + os.environ["PATH"], CI="true")
    proc = snakemake(work, config, "--profile", os.path.join(REPO, "workflow", "profiles", "slurm"),
                     "--latency-wait", "5", env=env)
    if not check(proc.returncode == 0, "slurm profile: the workflow runs through sbatch"):
        sys.stdout.write(proc.stdout)
        return
    with open(os.path.join(jobs, "submitted")) as f:
        submitted = f.read().splitlines()
    scans = [s for s in submitted if "--job-name=wordscan.scan" in s]
    check(len(submitted) == 5 and len(scans) == 2 and
          all("--cpus-per-task=3 --mem=1500 --time=90" in s for s in scans),
          "slurm profile: 5 jobs submitted, the 2 scans with 3 CPUs, 1500 MB and 90 minutes")
    check_merged(bindir, work, config, "slurm profile")


BAD_TARGETS = [  # file name, content, message after "split_fasta: "
    ("before.fa", b"\n  \nACGT\n>a\nAC\n", "before.fa:3: sequence before the first header"),
    ("noname.fa", b">a\nAC\n> \t\r\nAC\n", "noname.fa:3: header without a name"),
    ("empty.fa", b"\n\n", "empty.fa: no FASTA record"),
    ("cut.fa.gz", gzip.compress(b">a\n" + b"ACGT" * 5000)[:40], "cut.fa.gz: compressed input ends too early"),
]


def bad_targets(scratch):
    """Case 4: the split refuses bad targets."""
    work = os.path.join(scratch, "bad")
    os.makedirs(work)
    for name, content, message in BAD_TARGETS:
        with open(os.path.join(work, name), "wb") as f:
            f.write(content)
        proc = subprocess.run([sys.executable, SPLIT, name, "records"], cwd=work,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        check(proc.returncode == 1 and proc.stderr == f"split_fasta: {message}\n" and
              os.listdir(work) == [name], f"bad target {name}: {message}")
        os.unlink(os.path.join(work, name))


def dry_runs(bindir, scratch):
    """Case 5: snakemake -n on fresh folders plans the jobs without running any."""
    work = os.path.join(scratch, "dry-shipped")
    shutil.copytree(os.path.join(REPO, "examples"), os.path.join(work, "examples"))
    proc = subprocess.run(["snakemake", "-s", SNAKEFILE, "-d", work, "-n", "--config", f"bin={bindir}"],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=180)
    if not check(proc.returncode == 0, "dry run, shipped config.yaml, fresh folder: exit 0"):
        sys.stdout.write(proc.stdout)
    check(sorted(os.listdir(work)) == [".snakemake", "examples"],
          "dry run, shipped config.yaml: nothing but snakemake's own folder written")

    work = os.path.join(scratch, "dry-own")
    os.makedirs(work)
    config = {"queries": [EXAMPLE_QUERY], "targets": [EXAMPLE_TARGET], "program": "wordscan",
              "k": 6, "m": 1, "W": 500, "S": 50, "bin": bindir}
    check(planned(work, config) == {"split_target": 1, "merge_bedgraph": 1, "merge_svg": 1, "all": 1},
          "dry run, own config, fresh folder: plans the split, both merges and all")
    check(not os.path.exists(os.path.join(work, "results")), "dry run, own config: no results folder")


def main():
    bindir = os.path.abspath(sys.argv[1])
    scratch = tempfile.mkdtemp(prefix="workflow-test.")
    try:
        killed_shard(bindir, scratch)
        edge_targets(bindir, scratch)
        slurm_profile(bindir, scratch)
        bad_targets(scratch)
        dry_runs(bindir, scratch)
    finally:
        shutil.rmtree(scratch)
    if failures:
        print(f"workflow test: {len(failures)} checks failed")
        sys.exit(1)
    print("workflow test: all checks passed")


if __name__ == "__main__":
    main()
