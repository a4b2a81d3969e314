#!/usr/bin/env python3
"""The report page in a real browser: headless chromium opens it from disk and the test checks
that it logs nothing to the console, that every hit of the hit file within the page's cut is
shown with its place, best window and window count (and the number left out is stated), with
--best its region's winning query, that #sort=z puts each table in
order of z and no fragment in target order, and that hostile record and query names stay text.
Exits 77 (skipped) only when chromium is not installed.

usage: report_browser.py BINDIR"""
import html.parser
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HOSTILE_RECORD = "<img/src=x/onerror=alert(1)>"
HOSTILE_QUERY = "<script>console.error('injected')</script>&amp;"
QUERY_FILE = "<b>query&amp;.fa"  # a file name is shown too
KEEP = 200  # hits a table shows


def browser():
    for name in ("chromium", "chromium-browser"):
        if shutil.which(name):
            return name
    return None


def run_browser(exe, url, workdir):
    """The DOM after the page's script ran, and the console lines it logged."""
    cmd = [exe, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--user-data-dir=" + tempfile.mkdtemp(dir=workdir),
           "--enable-logging=stderr", "--v=0", "--dump-dom", url]
    if os.geteuid() == 0:
        cmd.insert(1, "--no-sandbox")
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
    if p.returncode != 0:
        sys.exit(f"report_browser: {exe} failed ({p.returncode}): {p.stderr[-2000:]}")
    console = [l for l in p.stderr.splitlines() if ":CONSOLE" in l]
    return p.stdout, console


class Dom(html.parser.HTMLParser):
    """Per hit table its rows (attributes and cell texts), the cut notes, the tags seen."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables, self.cuts, self.tags, self.body = [], [], [], {}
        self.row = self.cell = None
        self.texts = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append(tag)
        if tag == "body":
            self.body = a
        if tag == "table" and a.get("class") == "hits":
            self.tables.append([])
        if tag == "tr" and a.get("class") == "hit":
            self.row = (a, [])
        if tag == "td" and self.row is not None:
            self.cell = ""
        if tag == "code" and self.row is not None and "data-place" in a:
            self.row[0].setdefault("copies", []).append(a["data-place"])
        if tag == "p" and "data-left" in a:
            self.cuts.append(a)

    def handle_endtag(self, tag):
        if tag == "td" and self.row is not None and self.cell is not None:
            self.row[1].append(self.cell)
            self.cell = None
        if tag == "tr" and self.row is not None:
            self.tables[-1].append(self.row)
            self.row = None

    def handle_data(self, data):
        self.texts.append(data)
        if self.cell is not None:
            self.cell += data


def place(record, start, end):
    return f"{record}:{start + 1:,}-{end:,}"


def make_inputs(d):
    rng = random.Random(2929)
    seq = lambda n: "".join(rng.choice("ACGT") for _ in range(n))
    query = seq(1000)
    records = []
    for i, name in enumerate(["chr1", HOSTILE_RECORD, "chr3"]):
        s = list(seq(150000))
        at = 40000 + 17000 * i
        copy = [b if rng.random() > 0.03 else rng.choice("ACGT") for b in query]
        s[at:at + 1000] = copy
        records.append((name, "".join(s)))
    with open(os.path.join(d, QUERY_FILE), "w") as f:
        f.write(f">{HOSTILE_QUERY}\n{query}\n>plain\n{seq(800)}\n")
    with open(os.path.join(d, "target.fa"), "w") as f:
        for name, s in records:
            f.write(f">{name}\n" + "\n".join(s[i:i + 60] for i in range(0, len(s), 60)) + "\n")
    return [name for name, _ in records]


def bed_hits(path, records):
    hits = {}
    for line in open(path):
        if line.startswith("#"):
            continue
        f = line.rstrip("\n").split("\t")
        z = float(f[7])
        zb = float(f[9]) if len(f) > 9 else z
        # ..., the best window's start and end, the window count
        best = place(f[0], int(f[-3]), int(f[-2]))
        hits.setdefault(f[3], []).append((records.index(f[0]), int(f[1]), int(f[2]), f[0], z, zb,
                                          best, f"{int(f[-1]):,}"))
    return hits


def best_regions(path):
    """The --best file's regions: (record, start, end, winner, its z, queries with a hit)."""
    return [(f[0], int(f[1]), int(f[2]), f[3], float(f[6]), int(f[11]))
            for f in (l.rstrip("\n").split("\t") for l in open(path) if not l.startswith("#"))]


def region_cell(regions, query, hit):
    """What the page's last column says of a hit of `query`: the winner of the region holding it."""
    for record, start, end, winner, z, n in regions:
        if record == hit[3] and start <= hit[1] and hit[2] <= end:
            of = f" of {n}" if n > 1 else ""
            return "this query" + of if winner == query else f"{winner} (z {z:.2f}){of}"
    return None


def check(cond, what, failures):
    if not cond:
        failures.append(what)


def check_page(exe, work, page, bed, records, failures, label, best=None):
    url = "file://" + os.path.abspath(page)
    hits = bed_hits(bed, records)
    regions = best_regions(best) if best else None
    for fragment in ("#sort=z", "", "#sort=p"):
        dom_text, console = run_browser(exe, url + fragment, work)
        check(not console, f"{label}{fragment}: console lines: {console}", failures)
        dom = Dom()
        dom.feed(dom_text)
        key = fragment.split("=")[1] if fragment else "pos"
        check(dom.body.get("data-sorted") == key, f"{label}{fragment}: the script did not sort by {key}: "
              f"{dom.body}", failures)
        check("img" not in dom.tags and "b" not in dom.tags and dom.tags.count("script") == 1,
              f"{label}: a name became markup: tags {sorted(set(dom.tags))}", failures)
        text = "".join(dom.texts)
        check(HOSTILE_QUERY in text and QUERY_FILE in text and HOSTILE_RECORD in text,
              f"{label}: a hostile name is not shown as text", failures)
        tables = dom.tables
        queries = [q for q in ["<script>console.error('injected')</script>&amp;", "plain"] if q in hits]
        check(len(tables) == len(queries), f"{label}: {len(tables)} hit tables for queries {queries}", failures)
        for q, rows, cut in zip(queries, tables, dom.cuts):
            # The cut: the best KEEP by z. The hit file's z has two decimals, so among hits of the
            # same printed z at the cut either may be shown.
            ranked = sorted(hits[q], key=lambda h: -h[4])
            shown = ranked[:KEEP]
            edge = shown[-1][4] if shown else 0
            z_of = {place(h[3], h[1], h[2]): h[4] for h in hits[q]}
            got = {r[1][0]: float(r[0]["data-z"]) for r in rows}
            check(len(got) == len(rows) == len(shown), f"{label} {q}: {len(rows)} rows, want {len(shown)}", failures)
            wrong = [p for p, z in got.items() if z_of.get(p) != z or z < edge]
            missing = [place(h[3], h[1], h[2]) for h in shown if h[4] > edge and place(h[3], h[1], h[2]) not in got]
            check(not wrong and not missing, f"{label}{fragment} {q}: shown but not among the best in the hit file: "
                  f"{wrong[:5]}; among the best but not shown: {missing[:5]}", failures)
            # Each row's best window and window count are its hit's; with --best, its region's winner.
            of_place = {place(h[3], h[1], h[2]): h for h in hits[q]}
            for r in rows:
                h = of_place.get(r[1][0])
                if h is None:
                    continue
                # The best window shows its span in the hit's record and copies its whole place.
                check(r[0].get("copies") == [h[6]] and h[6] == h[3] + ":" + r[1][1] and h[7] in r[1],
                      f"{label} {q} {r[1][0]}: best window {r[0].get('copies')} shown as {r[1][1]!r}, windows "
                      f"{r[1][2:]}, want {h[6]} and {h[7]}", failures)
                want = region_cell(regions, q, h) if regions is not None else None
                check(regions is None or (want is not None and r[1][-1] == want),
                      f"{label} {q} {r[1][0]}: region column {r[1][-1]!r}, want {want!r}", failures)
            left = len(hits[q]) - len(shown)
            check(cut.get("data-left") == str(left), f"{label} {q}: left out {cut.get('data-left')}, want {left}",
                  failures)
            if left:
                check(f"{left:,} left out" in text, f"{label} {q}: the page does not say {left:,} are left out",
                      failures)
            zs = [float(r[0]["data-z"]) for r in rows]
            pos = [(int(r[0]["data-rec"]), int(r[0]["data-start"])) for r in rows]
            if key == "z":
                check(zs == sorted(zs, reverse=True), f"{label} {q}: not in order of z: {zs[:10]}", failures)
            if key == "pos":
                check(pos == sorted(pos), f"{label} {q}: not in target order", failures)
            if key == "p" and rows and "data-p" in rows[0][0]:
                ps = [float(r[0]["data-p"]) for r in rows]
                check(ps == sorted(ps), f"{label} {q}: not in order of p", failures)
    return hits


def main():
    bindir = os.path.abspath(sys.argv[1])
    exe = browser()
    if not exe:
        print("report_browser: skipped: chromium is not installed (scripts/deps.sh test installs it)")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as work:
        # The console check must be able to fail: a page that logs an error is caught.
        bad = os.path.join(work, "bad.html")
        open(bad, "w").write("<!DOCTYPE html><body><script>console.error('x'); undefinedCall();</script>")
        _, console = run_browser(exe, "file://" + bad, work)
        check(len(console) == 2, f"the console check does not see a page's errors: {console}", failures)

        records = make_inputs(work)
        wordscan = os.path.join(bindir, "wordscan")
        # Many hits (the robust z at a low threshold): the cut and the count left out.
        subprocess.run([wordscan, "--query", QUERY_FILE, "--target", "target.fa", "-w", "200", "-s", "200",
                        "--null", "0", "--min-z", "0.5", "--hits", "many.bed", "--best", "many.best.bed",
                        "--report", "many.html", "-o", "/dev/null"], cwd=work, check=True, stderr=subprocess.DEVNULL)
        hits = check_page(exe, work, os.path.join(work, "many.html"), os.path.join(work, "many.bed"),
                          records, failures, "many hits", os.path.join(work, "many.best.bed"))
        check(len({r[3] for r in best_regions(os.path.join(work, "many.best.bed"))}) == 2,
              "the many-hit run has no regions won by each query", failures)
        check(any(len(h) > KEEP for h in hits.values()), "the many-hit run does not pass the cut", failures)
        # The calibrated hits of the default null: the three planted copies, one in the hostile record.
        subprocess.run([wordscan, "--query", QUERY_FILE, "--target", "target.fa", "-w", "500", "-s", "100",
                        "--strand", "both", "--hits", "null.bed", "--best", "null.best.bed", "--report", "null.html",
                        "-o", "/dev/null"], cwd=work, check=True, stderr=subprocess.DEVNULL)
        hits = check_page(exe, work, os.path.join(work, "null.html"), os.path.join(work, "null.bed"),
                          records, failures, "null", os.path.join(work, "null.best.bed"))
        planted = hits.get(HOSTILE_QUERY, [])
        check(len(planted) == 3 and any(h[3] == HOSTILE_RECORD for h in planted),
              f"the planted copies are not the hits: {planted}", failures)
        page = open(os.path.join(work, "null.html"), encoding="utf-8").read()
        check(re.search(r"<img|<script>console", page) is None, "a name is written as markup", failures)
    for f in failures:
        print("report_browser: " + f)
    if not failures:
        print("report_browser: the page in chromium: no console line, every hit within the cut, sorted, names as text")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
