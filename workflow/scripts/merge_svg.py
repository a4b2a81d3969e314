#!/usr/bin/env python3
"""Stacks the score pictures of a target's record shards into one picture of the target.

usage: merge_svg.py OUT.svg RECORDS.tsv SHARD_DIR

The shard pictures are SHARD_DIR/<stem>.svg for the shards that RECORDS.tsv (written by
split_fasta.py) lists, in target order. Each, drawn by a scorer's --svg from the shard's
records, holds the heading (title and legend of the queries) and one panel per record with
bases. A panel depends only on its own record's windows, so the picture of the whole target is the
heading once and the panels of all shards one below the other, in the shards' order: the
picture one scan of the whole target draws. The panels are taken as the scorer drew them,
from its unrounded scores; only their vertical places and the picture's height are set anew.
OUT appears whole or not at all.
"""
import re
import sys

import scriptio

PROGRAM = "merge_svg"
SIZE = re.compile(rb'^(<svg .*height=")(\d+)(" viewBox="0 0 \d+ )(\d+)(".*)$', re.S)
BODY = re.compile(rb'^<g transform="translate\(0,(\d+)\)">\n$')
PANEL = re.compile(rb'^(<g class="record" .*transform="translate\(0,)(\d+)(\)">\n)$', re.S)
EMPTY = b"no target record with bases"


def fail(where, what):
    scriptio.fail(PROGRAM, where, what)


def read_picture(path):
    """The lines before the panels (with the picture's height), the head's height, the
    panels (lists of lines) and the closing lines."""
    try:
        with open(path, "rb") as f:
            lines = f.readlines()
    except OSError as e:
        fail(path, f"cannot read: {e.strerror}")
    body = next((i for i, l in enumerate(lines) if BODY.match(l)), None)
    if body is None or lines[-2:] != [b"</g>\n", b"</svg>\n"]:
        fail(path, "not a score picture of the suite's scorers")
    head = int(BODY.match(lines[body]).group(1))
    panels = []
    i = body + 1
    while i < len(lines) - 2:
        if not PANEL.match(lines[i]):
            fail(f"{path}:{i + 1}", "expected the start of a record's panel")
        end = lines.index(b"</g>\n", i)
        panels.append(lines[i:end + 1])
        i = end + 1
    return lines[:body + 1], head, panels, lines[-2:]


def resize(line, height):
    m = SIZE.match(line)
    return m.group(1) + b"%d" % height + m.group(3) + b"%d" % height + m.group(5)


def heading(prelude):
    """The lines before the panels but for the picture's height and the "no record" note."""
    return [resize(l, 0) if SIZE.match(l) else l for l in prelude if EMPTY not in l]


def merge(out_path, shards):
    pictures = [read_picture(p) for p in shards]
    prelude, head, _, tail = pictures[0]
    panels, panel_height = [], None
    for path, (pre, h, ps, _) in zip(shards, pictures):
        if h != head or heading(pre) != heading(prelude):
            fail(path, f"its heading differs from that of {shards[0]}")
        if not ps:
            continue
        height = int(next(SIZE.match(l) for l in pre if SIZE.match(l)).group(2))
        if (height - head) % len(ps) or panel_height not in (None, (height - head) // len(ps)):
            fail(path, f"its panels are not as high as those of {shards[0]}")
        panel_height = (height - head) // len(ps)
        prelude = pre  # a picture with panels has no "no record" note
        panels += ps
    with scriptio.atomic_output(out_path) as out:
        if not panels:  # every record without bases: any shard's picture is the whole one
            out.writelines(prelude + tail)
            return
        height = head + panel_height * len(panels)
        out.writelines(resize(l, height) if SIZE.match(l) else l for l in prelude)
        for n, panel in enumerate(panels):
            m = PANEL.match(panel[0])
            out.write(m.group(1) + b"%d" % (n * panel_height) + m.group(3))
            out.writelines(panel[1:])
        out.writelines(tail)


def main():
    if len(sys.argv) != 4:
        fail(None, "usage: merge_svg.py OUT.svg RECORDS.tsv SHARD_DIR")
    merge(sys.argv[1], scriptio.shard_files(sys.argv[2], sys.argv[3], ".svg"))


if __name__ == "__main__":
    main()
