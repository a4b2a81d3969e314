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
   the outputs, the hits called from the spools among them, equal the direct scan.
4. The split of bad targets: one message in the form of the suite, status 1, no output folder
   and no temporary one.
5. Dry runs (-n) in fresh folders, before any split has run: the shipped config.yaml and a
   config of one's own each plan the split, the merges and the final job, and write nothing.
6. Every output on the whole target: a planted copy in a target of three shards (one a small
   record of 2,000 bases whose exact copy a scan of that record alone misses) and a small
   target beside it, two query sets, both strands, a pseudocount, end windows, masked query
   repeats, hits with the best query of each region, bigWig, a picture on one shared scale,
   the report, sizes, split tracks, more digits, the z track, the null and its seed: every file equals that of one direct scan of the whole target, byte for byte, the
   bigWigs also value for value as pyBigWig reads them; and no scan of the whole target runs.
7. Config keys refused before any job runs: a key the workflow does not know, values of the
   wrong type (a number as text, a shell command as a value), one message each.
8. A hostile checkout and hostile paths: the workflow and its SLURM profile in a folder named
   with a space and "$(touch ...)", query, target and results folders whose names hold
   spaces, quotes, ';' and "$(touch ...)": the run works, equals the direct scan, and runs
   nothing of what the names hold; a "$(touch ...)" in mem_mb is refused before sbatch.
9. Hits and the z track alone: a stand-in scorer that notes its arguments shows that the shards
   write their spools, all with the null a single scan of the whole target takes by default
   (worked out by the workflow), that one --hits-from calls them and that no scan of the
   whole target runs (a bigWig alone: the spools without a null); the hits and the z track equal the direct scan's. A shard's spool from
   a scan with another seed, or of another version, fails the run with the scorer's message.
10. Spaced words (the key 'spaced' without 'k') in shards: the merged files equal the direct scan.
11. The null's default size as the workflow works it out for the shards, against the size a
   single scan takes, on targets that raise it, cap it and stop the count of windows early.
12. A picture of 200 records merged from four shards keeps within 32767 pixels, as a direct
   scan's does, and equals it.
"""
import ast
import gzip
import json
import os
import re
import random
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


def snakemake(work, config, *args, env=None, snakefile=SNAKEFILE):
    """Runs snakemake on `config` (written as cfg.yaml) in `work`; returns the process."""
    cfg = os.path.join(work, "cfg.yaml")
    with open(cfg, "w") as f:
        json.dump(config, f)  # JSON is YAML
    cmd = ["snakemake", "-s", snakefile, "--configfile", cfg, "-d", work, *args]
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


def direct(bindir, config, query, target, out, extra=()):
    """One scan of the whole target; returns the bedGraph and the picture it wrote."""
    words = (["-k", str(config["k"])] if "k" in config else []) + (
        ["--spaced", config["spaced"]] if config.get("spaced") else [])
    cmd = [os.path.join(bindir, config["program"]), "-t", "1", "--query", query, "--target", target,
           *words, "-m", str(config["m"]), "-w", str(config["W"]),
           "-s", str(config["S"]), "-o", out + ".bedGraph", "--svg", out + ".svg",
           "--svg-records", str(config.get("svg_records", 100)), *extra]
    if config["program"] != "wordscan":
        cmd += ["--weights", config["weights"]]
    if config.get("svg_shared_scale"):
        cmd.append("--svg-shared-scale")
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


def spaced_shards(bindir, scratch):
    """Case 10: spaced words (the key 'spaced', with no 'k': the patterns' weight) in shards,
    merged, equal the direct scan."""
    work = os.path.join(scratch, "spaced")
    os.makedirs(work)
    subprocess.run([sys.executable, os.path.join(HERE, "make_fixtures.py"), work], check=True)
    config = {"queries": [EXAMPLE_QUERY], "targets": [os.path.join(work, "edge.fa")],
              "program": "wordscan", "spaced": "w8x4", "m": 1, "W": 300, "S": 40,
              "threads": 1, "shard_bases": 1000, "bin": bindir}
    proc = snakemake(work, config, "--cores", "4")
    if not check(proc.returncode == 0, "spaced words: the workflow runs"):
        sys.stdout.write(proc.stdout)
        return
    check_merged(bindir, work, config, "spaced words")
    with open(os.path.join(work, "results", f"{stem(EXAMPLE_QUERY)}", "edge.bedGraph")) as f:
        check("spaced words of weight 8 w8x4 (" in f.readline(), "spaced words: the track line names the patterns")


def temp_files(work):
    return [os.path.join(d, n) for d, _, names in os.walk(os.path.join(work, "results"))
            for n in names if ".tmp" in n]


def stand_in_scorer(folder, text):
    """A folder for the config's 'bin' whose wordscan is the script `text`."""
    os.makedirs(folder)
    with open(os.path.join(folder, "wordscan"), "w") as f:
        f.write(text)
    os.chmod(os.path.join(folder, "wordscan"), 0o755)
    return folder


def killed_shard(bindir, scratch):
    """Case 1: a killed scan job, then the rerun."""
    work = os.path.join(scratch, "killed")
    os.makedirs(work)
    flag = os.path.join(scratch, "kill-s2")
    # The scorer as the workflow calls it, but killed outright when it is to scan shard s2
    # while the flag is there (as a cluster kills a job), leaving a temporary output file as a
    # scorer killed while writing does.
    wrappers = stand_in_scorer(os.path.join(scratch, "killer-bin"), f"""#!/bin/bash
prev=
for a; do
  [ "$prev" = -o ] && out=$a
  case $a in */s2.fa) [ -e {flag} ] && kill=1;; esac
  prev=$a
done
[ -n "${{kill-}}" ] && : > "$out.tmp.Kd9x2Q" && kill -9 $$
exec {os.path.join(bindir, "wordscan")} "$@"
""")
    open(flag, "w").close()
    config = {"queries": [EXAMPLE_QUERY], "targets": [EXAMPLE_TARGET], "program": "wordscan",
              "k": 6, "m": 1, "W": 500, "S": 50, "threads": 2, "bin": wrappers, "shard_bases": 0}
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


def fake_slurm(scratch, tag):
    """Stand-ins for sbatch, sacct and scancel; returns the environment that finds them and
    the folder where sbatch notes its jobs."""
    fake = os.path.join(scratch, f"fake-slurm-{tag}")
    jobs = os.path.join(scratch, f"fake-jobs-{tag}")
    for d in (fake, jobs):
        os.makedirs(d)
    for name, text in (("sbatch", FAKE_SBATCH), ("sacct", FAKE_SACCT),
                       ("scancel", "#!/bin/sh\nexit 0\n")):
        with open(os.path.join(fake, name), "w") as f:
            f.write(text.format(jobs=jobs))
        os.chmod(os.path.join(fake, name), 0o755)
    # CI=true makes snakemake ask for the jobs' states every second instead of every 10.
    return dict(os.environ, PATH=fake + os.pathsep + os.environ["PATH"], CI="true"), jobs


def slurm_profile(bindir, scratch):
    """Case 3: the SLURM profile with stand-ins for the SLURM commands."""
    work = os.path.join(scratch, "slurm")
    os.makedirs(work)
    env, jobs = fake_slurm(scratch, "plain")
    config = {"queries": [EXAMPLE_QUERY], "targets": [EXAMPLE_TARGET], "program": "wordscan",
              "k": 6, "m": 1, "W": 500, "S": 50, "threads": 3, "mem_mb": 1500, "runtime": 90,
              "bin": bindir, "shard_bases": 0, "hits": True, "null": 5, "min_z": 3}
    proc = snakemake(work, config, "--profile", os.path.join(REPO, "workflow", "profiles", "slurm"),
                     "--latency-wait", "5", env=env)
    if not check(proc.returncode == 0, "slurm profile: the workflow runs through sbatch"):
        sys.stdout.write(proc.stdout)
        return
    with open(os.path.join(jobs, "submitted")) as f:
        submitted = f.read().splitlines()
    scans = [s for s in submitted if "--job-name=wordscan.scan" in s]
    hits = [s for s in submitted if "--job-name=wordscan.from_spools_query" in s]
    check(len(submitted) == 6 and len(scans) == 2 and len(hits) == 1 and
          all("--cpus-per-task=3 --mem=1500 --time=90" in s for s in scans) and
          "--cpus-per-task=3 --mem=1500 --time=90" in hits[0],
          "slurm profile: 6 jobs submitted, the 2 scans with 3 CPUs, 1500 MB and 90 minutes, "
          "the hits from their spools with 3 CPUs, 1500 MB and 90 minutes")
    check_merged(bindir, work, config, "slurm profile")
    d = os.path.join(work, "direct-hits")
    os.makedirs(d)
    direct(bindir, config, EXAMPLE_QUERY, EXAMPLE_TARGET, os.path.join(d, "all"),
           ["--null", "5", "--min-z", "3", "--hits", os.path.join(d, "hits.bed")])
    got = os.path.join(work, "results", "query", "target.hits.bed")
    check(os.path.exists(got) and read(got) == read(os.path.join(d, "hits.bed")) and
          read(got).count(b"\n") > 0, "slurm profile: the hits equal the direct scan's")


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


def scorer_has(bindir, option):
    """Whether the scorer's --help lists `option` (options another change adds)."""
    text = subprocess.run([os.path.join(bindir, "wordscan"), "--help"], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True).stdout
    return any(word == option for word in text.replace(",", " ").split())


BIGWIG_DUMP = """
import json, sys
import pyBigWig
b = pyBigWig.open(sys.argv[1])
chroms = b.chroms()
print(json.dumps([[c, n, b.intervals(c) or []] for c, n in chroms.items()]))
"""


def bigwig_values(path):
    """Every record of a bigWig with its length and intervals, as pyBigWig (Debian's, which
    lives with Debian's interpreter) reads them; None where it cannot."""
    proc = subprocess.run(["/usr/bin/python3", "-c", BIGWIG_DUMP, path], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    if proc.returncode != 0:
        sys.stdout.write(proc.stderr)
        return None
    return json.loads(proc.stdout)


def whole_target(bindir, scratch):
    """Case 6: hits, browser files and the other outputs on the whole target."""
    work = os.path.join(scratch, "whole")
    os.makedirs(work)
    subprocess.run([sys.executable, os.path.join(HERE, "make_fixtures.py"), work], check=True)
    planted, small = os.path.join(work, "planted.fa"), os.path.join(work, "small.fa")
    config = {"queries": [os.path.join(work, "query.fa"), os.path.join(work, "two.fa")],
              "targets": [planted, small], "program": "wordscan", "k": 6, "m": 1, "W": 500,
              "S": 100, "strand": "both", "pseudocount": 1, "digits": 6, "hits": True,
              "min_z": 3, "bigwig": True, "sizes": True, "split_tracks": True, "threads": 1,
              "svg_shared_scale": True, "shard_bases": 0, "bin": bindir,
              "end_window": True, "mask_query_repeats": True, "best": True}
    extra = ["--strand", "both", "--pseudocount", "1", "--digits", "6", "--min-z", "3",
             "--end-window", "--mask-query-repeats"]
    # A small null, given (case 9 takes the default, worked out by the workflow). The calibrated
    # z cannot pass the normal z of 1 / (1 + N windows): with 20 shuffles over the 708 windows
    # of planted.fa, about 3.8; so the threshold is 3.
    config.update({"null": 20, "seed": 3, "z_track": True, "report": True})
    extra += ["--null", "20", "--seed", "3"]
    proc = snakemake(work, config, "--cores", "4")
    if not check(proc.returncode == 0, "whole target: the workflow runs"):
        sys.stdout.write(proc.stdout)
        return
    with open(os.path.join(work, "results", "work", "records", "planted", "records.tsv")) as f:
        check(len({line.split("\t")[0] for line in f}) == 3, "whole target: planted.fa in 3 shards")
    tracks = {"query": ["planted"], "two": ["planted", "planted_rc"]}
    for query in config["queries"]:
        for target in config["targets"]:
            pair = f"{stem(query)}/{stem(target)}"
            d = os.path.join(work, "direct", pair)
            os.makedirs(d)
            files = {"bedGraph": "all.bedGraph", "svg": "all.svg", "hits.bed": "hits.bed",
                     "best.bed": "best.bed", "sizes": "sizes"}
            files.update({f"{t}.bw": f"all.{t}.bw" for t in tracks[stem(query)]})
            files.update({f"{t}.bedGraph": f"{t}.bedGraph" for t in tracks[stem(query)]})
            more = extra + ["--hits", os.path.join(d, "hits.bed"), "--best", os.path.join(d, "best.bed"),
                            "--bigwig", os.path.join(d, "all"),
                            "--sizes", os.path.join(d, "sizes"), "--split-tracks", d]
            more += ["--z-track", os.path.join(d, "z.bedGraph")]
            files["z.bedGraph"] = "z.bedGraph"
            files.update({f"{t}.z.bw": f"all.{t}.z.bw" for t in tracks[stem(query)]})
            more += ["--report", os.path.join(d, "report.html")]
            files["report.html"] = "report.html"
            direct(bindir, config, query, target, os.path.join(d, "all"), more)
            for kind, name in sorted(files.items()):
                got = os.path.join(work, "results", f"{pair}.{kind}")
                check(os.path.exists(got) and read(got) == read(os.path.join(d, name)),
                      f"whole target: {pair}.{kind} equals the direct scan")
                if kind.endswith(".bw") and os.path.exists(got):
                    values = bigwig_values(got)
                    check(values is not None and values == bigwig_values(os.path.join(d, name)),
                          f"whole target: {pair}.{kind} read by pyBigWig holds the direct scan's "
                          "records and values")
    check("rule whole_scan" not in proc.stdout and "rule from_spools_two" in proc.stdout,
          "whole target: the browser files and the report come from the shards' spools, "
          "no scan of the whole target runs")
    hits = read(os.path.join(work, "results", "two", "planted.hits.bed")).decode()
    check(all(f"{r}\t" in hits for r in ("chr1", "chr2", "small")) and
          "planted_rc\t" in hits, "whole target: hits on all three copies, for both queries")
    check(not temp_files(work), "whole target: no temporary file left")


def refused_keys(bindir, scratch):
    """Case 7: keys and values refused before any job runs."""
    base = {"queries": [EXAMPLE_QUERY], "targets": [EXAMPLE_TARGET], "bin": bindir}
    known = ("queries, targets, program, k, m, W, S, weights, strand, spaced, mask_query_repeats, "
             "end_window, pseudocount, digits, hits, min_z, null, seed, best, z_track, report, bigwig, "
             "sizes, split_tracks, svg_records, svg_shared_scale, threads, bin, out, shard_bases, "
             "mem_mb, runtime")
    cases = [  # settings, the message after "workflow config: "
        ({"min-z": 5}, f"unknown key 'min-z'; the known keys are {known}"),
        ({"hit": True, "colour": "red"}, f"unknown keys 'hit', 'colour'; the known keys are {known}"),
        ({"hits": "yes"}, "'hits' must be true or false, not 'yes' (with snakemake's --config: "
                          "hits=True or hits=False)"),
        ({"k": "8"}, "'k' must be a whole number, 0 to 12, not '8'"),
        ({"threads": 2.5}, "'threads' must be a whole number, 1 or more, not 2.5"),
        ({"pseudocount": "1; touch {flag}"}, "'pseudocount' must be a number, 0 or more, not '1; touch {flag}'"),
        ({"strand": "both$(touch {flag})"}, "'strand' must be one of forward, both, not 'both$(touch {flag})'"),
        ({"digits": 18}, "'digits' must be a whole number, 1 to 17, not 18"),
        ({"spaced": ""}, "'spaced' must name patterns or a preset, not an empty text"),
        ({"spaced": 110011}, "'spaced' must be a text (a path or a name), not 110011"),
        ({"best": True}, "'best' picks the best query of each region of the hits: it needs 'hits: true'"),
        ({"end_window": "yes"}, "'end_window' must be true or false, not 'yes' (with snakemake's --config: "
                                "end_window=True or end_window=False)"),
        ({"null": 5}, "'null' is a setting of the hits: it needs 'hits: true' (or 'z_track: true' or 'report: true')"),
        ({"sizes": 1}, "'sizes' must be true or false, not 1 (with snakemake's --config: "
                       "sizes=True or sizes=False)"),
    ]
    if not scorer_has(bindir, "--null"):  # until the scorers have the calibrated hits
        cases.append(({"hits": True, "null": 5}, "'null' needs a scorer with --null, which "
                      f"{os.path.join(bindir, 'wordscan')} does not have"))
    for number, (settings, message) in enumerate(cases):
        work = os.path.join(scratch, f"refused{number}")
        os.makedirs(work)
        flag = os.path.join(scratch, f"ran{number}")
        config = dict(base, **{k: v.format(flag=flag) if isinstance(v, str) else v
                               for k, v in settings.items()})
        message = message.format(flag=flag)
        proc = snakemake(work, config, "--cores", "1")
        check(proc.returncode != 0 and f"workflow config: {message}\n" in proc.stdout and
              not os.path.exists(os.path.join(work, "results")) and not os.path.exists(flag),
              f"refused before any job: {message[:70]}")


def noted_run(work, config, calls, label):
    """Runs the workflow with a scorer that notes its arguments in `calls`: the process, the
    scans' and the --hits-from runs' argument lists (None, [], [] when the run fails)."""
    proc = snakemake(work, config, "--cores", "2")
    if not check(proc.returncode == 0, f"{label}: the workflow runs"):
        sys.stdout.write(proc.stdout)
        return None, [], []
    runs = [ast.literal_eval(line) for line in open(calls)]
    return (proc, [r for r in runs if "--target" in r], [r for r in runs if "--hits-from" in r])


def hits_from_spools(bindir, scratch):
    """Case 9: the hits and the z track alone are called from the shards' spools, with no scan
    of the whole target; the null's size is the one a single scan takes by default, and a
    spool of other settings or of another version fails the run with the scorer's message."""
    work = os.path.join(scratch, "spools")
    os.makedirs(work)
    calls = os.path.join(scratch, "spools-calls")
    stand_in = stand_in_scorer(os.path.join(scratch, "spools-bin"), f"""#!/usr/bin/env python3
import os, sys
if sys.argv[1:] != ["--help"]:
    with open({calls!r}, "a") as f:
        f.write(repr(sys.argv[1:]) + "\\n")
os.execv({os.path.join(bindir, "wordscan")!r}, ["wordscan"] + sys.argv[1:])
""")
    config = {"queries": [EXAMPLE_QUERY], "targets": [EXAMPLE_TARGET], "program": "wordscan",
              "k": 6, "m": 1, "W": 500, "S": 50, "threads": 1, "bin": stand_in,
              "shard_bases": 0, "hits": True, "z_track": True, "seed": 11}
    proc, scans, merges = noted_run(work, config, calls, "hits from spools")
    if proc is None:
        return
    nulls = {r[r.index("--null") + 1] for r in scans if "--null" in r}
    check(len(scans) == 2 and len(merges) == 1 and EXAMPLE_TARGET not in sum(scans, []) and
          "rule whole_scan" not in proc.stdout and "rule from_spools_query" in proc.stdout and
          all("--hit-spool" in r and r[r.index("--seed") + 1] == "11" for r in scans) and
          len(nulls) == 1 and nulls != {"20"},
          "hits from spools: two shard scans with their spools and one null (raised above 20), "
          "one --hits-from, no scan of the whole target")
    d = os.path.join(work, "direct")
    os.makedirs(d)
    direct(bindir, config, EXAMPLE_QUERY, EXAMPLE_TARGET, os.path.join(d, "all"),
           ["--seed", "11", "--hits", os.path.join(d, "hits.bed"),
            "--z-track", os.path.join(d, "z.bedGraph")])
    for kind in ("hits.bed", "z.bedGraph"):
        got = os.path.join(work, "results", "query", "target." + kind)
        check(os.path.exists(got) and read(got) == read(os.path.join(d, kind)),
              f"hits from spools: {kind} equals the direct scan at its default null")
    # A shard's spool from another scan (another seed; another version of the format): the
    # scorer refuses it, and the workflow shows its message.
    shards = os.path.join(work, "results", "work", "shards", "query", "target")
    spool = os.path.join(shards, "s2.spool")
    good = read(spool)
    s2 = next(r for r in scans if r[r.index("--hit-spool") + 1].endswith("s2.spool"))
    other = s2[:s2.index("--seed") + 1] + ["12"] + s2[s2.index("--seed") + 2:]
    subprocess.run([os.path.join(bindir, "wordscan"), *other], cwd=work, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    newer = good[:8] + (3).to_bytes(4, "little") + good[12:]
    for label, message in (("another seed", "this spool comes from a scan with other settings"),
                           ("another version", "it is of version 3, this program reads version 2")):
        if label == "another version":
            with open(spool, "wb") as f:
                f.write(newer)
        proc = snakemake(work, config, "--cores", "1", "--forcerun", "from_spools_query")
        check(proc.returncode != 0 and message in proc.stdout and
              "results/work/shards/query/target/s2.spool" in proc.stdout,
              f"hits from spools: a spool of {label} is refused with the scorer's message")

    # A bigWig alone: the shards' spools hold no null, and the merge writes the bigWig alone.
    work = os.path.join(scratch, "spools-bigwig")
    os.makedirs(work)
    os.unlink(calls)
    config = dict(config, hits=False, z_track=False, bigwig=True)
    del config["seed"]
    proc, scans, merges = noted_run(work, config, calls, "bigWig from spools")
    if proc is None:
        return
    check(len(scans) == 2 and len(merges) == 1 and
          all("--hit-spool" in r and r[r.index("--null") + 1] == "0" for r in scans) and
          "--bigwig" in merges[0] and not {"--hits", "--z-track", "--report"} & set(merges[0]),
          "bigWig from spools: the shards' spools without a null, one --hits-from writes the bigWig")
    d = os.path.join(work, "direct")
    os.makedirs(d)
    direct(bindir, config, EXAMPLE_QUERY, EXAMPLE_TARGET, os.path.join(d, "all"),
           ["--bigwig", os.path.join(d, "all")])
    for gene in ("geneA", "geneB"):
        got = os.path.join(work, "results", "query", f"target.{gene}.bw")
        check(os.path.exists(got) and read(got) == read(os.path.join(d, f"all.{gene}.bw")),
              f"bigWig from spools: the bigWig of {gene} equals the direct scan's")


def null_sizes(bindir, scratch):
    """Case 11: the null's default size that the workflow gives the shards equals the one a
    single scan takes, on targets that raise it, cap it per query and in all, count an empty
    record and a record shorter than a window as a window each, and stop counting once enough
    windows are seen (15,797 bases in windows of 10 every base reach the 15,788 windows that
    z 4 needs, which put N at 22; the whole target's windows would give 20)."""
    sys.path.insert(0, os.path.join(REPO, "workflow", "scripts"))
    import nullsize
    work = os.path.join(scratch, "nullsize")
    os.makedirs(work)
    rng = random.Random(5)
    cases = [  # record lengths, W, S, min_z, queries, end windows
        ([15797, 40000], 10, 1, 4, 1, False),
        ([600, 0, 7, 2000], 10, 3, 4, 1, False),
        ([400], 10, 5, 4, 25, False),
        ([30000], 10, 50, 3.5, 2, False),
        ([3000], 10, 1, 6, 1, False),
        # An end window on each of 2,000 records of 13 bases: 4,000 windows, not 2,000.
        ([13] * 2000, 10, 7, 3.5, 1, True),
    ]
    for number, (lengths, W, S, min_z, queries, end_window) in enumerate(cases):
        target, query = os.path.join(work, f"t{number}.fa"), os.path.join(work, f"q{number}.fa")
        with open(target, "w") as f:
            for i, n in enumerate(lengths):
                f.write(f">r{i}\n" + "".join(rng.choice("ACGT") for _ in range(n)) + "\n")
        with open(query, "w") as f:
            for i in range(queries):
                f.write(f">q{i}\n" + "".join(rng.choice("ACGT") for _ in range(40)) + "\n")
        proc = subprocess.run([os.path.join(bindir, "wordscan"), "--query", query, "--target", target,
                               "-k", "3", "-w", str(W), "-s", str(S), "--min-z", str(min_z),
                               "--hits", os.devnull, "-o", os.devnull] +
                              (["--end-window"] if end_window else []),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        said = {line.split("null of ")[1].split()[0] for line in proc.stderr.splitlines()
                if "null of " in line}
        want = str(nullsize.default_shuffles(lengths, W, S, min_z, queries, end_window))
        check(proc.returncode == 0 and said == {want},
              f"null's size: {len(lengths)} records, windows of {W} every {S}, z {min_z}, "
              f"{queries} queries{', end windows' if end_window else ''}: the workflow's {want}, the scorer's {', '.join(sorted(said))}")


HOSTILE = "d 'q\";$(touch {flag})x"  # a space, both quotes, ';' and a command
CLUSTER_HOSTILE = "d \";$(touch {flag})x"  # what a cluster job's script can carry (no ')


def hostile_paths(bindir, scratch):
    """Case 8: a checkout, inputs and results under names a shell would act on."""
    flag = os.path.join(scratch, "ran")
    checkout = os.path.join(scratch, "my repo", "r$(touch " + flag + ")x")
    shutil.copytree(os.path.join(REPO, "workflow"), os.path.join(checkout, "workflow"),
                    ignore=shutil.ignore_patterns("__pycache__"))
    snakefile = os.path.join(checkout, "workflow", "Snakefile")
    profile = ["--profile", os.path.join(checkout, "workflow", "profiles", "slurm"),
               "--latency-wait", "5"]
    env, jobs = fake_slurm(scratch, "hostile")

    def submitted():
        path = os.path.join(jobs, "submitted")
        return len(open(path).read().splitlines()) if os.path.exists(path) else 0

    for label, name, how in (("on one machine", HOSTILE, ["--cores", "2"]),
                             ("through the SLURM profile", CLUSTER_HOSTILE, profile)):
        work = os.path.join(scratch, "hostile " + label)
        inputs = os.path.join(work, name.format(flag=flag))
        os.makedirs(inputs)
        query, target = os.path.join(inputs, "query.fa"), os.path.join(inputs, "target.fa")
        shutil.copy(EXAMPLE_QUERY, query)
        shutil.copy(EXAMPLE_TARGET, target)
        out = "res " + name.format(flag=flag)
        config = {"queries": [query], "targets": [target], "program": "wordscan", "k": 6, "m": 1,
                  "W": 500, "S": 50, "threads": 1, "out": out, "bin": bindir, "shard_bases": 0,
                  "hits": True, "svg_shared_scale": True}
        proc = snakemake(work, config, *how, env=env, snakefile=snakefile)
        if not check(proc.returncode == 0, f"hostile names {label}: the workflow runs"):
            sys.stdout.write(proc.stdout)
        d = os.path.join(work, "direct")
        os.makedirs(d)
        want = direct(bindir, config, query, target, os.path.join(d, "all"),
                      ["--hits", os.path.join(d, "hits.bed")])
        got = [os.path.join(work, out, "query", "target." + k) for k in ("bedGraph", "svg", "hits.bed")]
        check(all(os.path.exists(g) for g in got) and
              [read(g) for g in got] == list(want) + [read(os.path.join(d, "hits.bed"))],
              f"hostile names {label}: bedGraph, shared-scale picture and hits equal the direct scan")
        check(not os.path.exists(flag), f"hostile names {label}: nothing of what the names hold ran")

    # On a cluster a path with a single quote is refused, as a command in mem_mb is: before
    # anything is submitted.
    before = submitted()
    work = os.path.join(scratch, "hostile on one machine")
    quoted = json.load(open(os.path.join(work, "cfg.yaml")))
    for config, message in (
            (quoted, f"on a cluster, snakemake cannot pass the path {quoted['queries'][0]!r} to its jobs"),
            (dict(quoted, queries=[EXAMPLE_QUERY], targets=[EXAMPLE_TARGET], out="res",
                  mem_mb=f"1000$(touch {flag})"),
             f"'mem_mb' must be a whole number, 1 or more, not '1000$(touch {flag})'")):
        proc = snakemake(work, config, *profile, env=env, snakefile=snakefile)
        check(proc.returncode != 0 and f"workflow config: {message}" in proc.stdout and
              not os.path.exists(flag) and submitted() == before,
              f"hostile names on a cluster: refused before anything is submitted: {message[:50]}")

def tall_picture(bindir, scratch):
    """Case 12: 200 records, all asked for in the picture, merged from four shards: the merged
    picture keeps within 32767 pixels as a direct scan's does, and equals it."""
    work = os.path.join(scratch, "tall")
    os.makedirs(work)
    rnd = random.Random(12)
    target = os.path.join(work, "many.fa")
    with open(target, "w") as f:
        for i in range(200):
            f.write(f">r{i}\n" + "".join(rnd.choice("ACGT") for _ in range(260)) + "\n")
    config = {"queries": [EXAMPLE_QUERY], "targets": [target], "program": "wordscan", "k": 3, "m": 1,
              "W": 200, "S": 50, "threads": 1, "shard_bases": 13000, "bin": bindir, "svg_records": 0}
    proc = snakemake(work, config, "--cores", "4")
    if not check(proc.returncode == 0, "tall picture: the workflow runs"):
        sys.stdout.write(proc.stdout)
        return
    check_merged(bindir, work, config, "tall picture")
    svg = read(os.path.join(work, "results", stem(EXAMPLE_QUERY), "many.svg"))
    height = int(re.search(rb'<svg [^>]*height="(\d+)"', svg).group(1))
    check(height <= 32767 and b"stays within 32767 pixels" in svg,
          f"tall picture: {height} pixels high, the records left out said")


def main():
    bindir = os.path.abspath(sys.argv[1])
    scratch = tempfile.mkdtemp(prefix="workflow-test.")
    try:
        killed_shard(bindir, scratch)
        edge_targets(bindir, scratch)
        slurm_profile(bindir, scratch)
        bad_targets(scratch)
        dry_runs(bindir, scratch)
        whole_target(bindir, scratch)
        refused_keys(bindir, scratch)
        hostile_paths(bindir, scratch)
        hits_from_spools(bindir, scratch)
        spaced_shards(bindir, scratch)
        null_sizes(bindir, scratch)
        tall_picture(bindir, scratch)
    finally:
        shutil.rmtree(scratch)
    if failures:
        print(f"workflow test: {len(failures)} checks failed")
        sys.exit(1)
    print("workflow test: all checks passed")


if __name__ == "__main__":
    main()
