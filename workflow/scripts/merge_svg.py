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
TAIL = [b"</g>\n", b"</svg>\n"]


def fail(where, what):
    scriptio.fail(PROGRAM, where, what)


def lines_of(path):
    try:
        with open(path, "rb") as f:
            yield from f
    except OSError as e:
        fail(path, f"cannot read: {e.strerror}")


def survey(path):
    """The lines before the panels, the height of the heading, the number of panels and the
    height of the picture, read in one pass without holding the panels."""
    prelude, head, panels, height = [], None, 0, None
    inside = False
    last = []
    for number, line in enumerate(lines_of(path), 1):
        last = (last + [line])[-2:]
        if head is None:
            prelude.append(line)
            if SIZE.match(line):
                height = int(SIZE.match(line).group(2))
            elif BODY.match(line):
                head = int(BODY.match(line).group(1))
        elif inside:
            inside = line != b"</g>\n"
        elif PANEL.match(line):
            panels += 1
            inside = True
        elif line not in TAIL:
            fail(f"{path}:{number}", "expected the start of a record's panel")
    if head is None or height is None or inside or last != TAIL:
        fail(path, "not a whole score picture of the suite's scorers")
    return prelude, head, panels, height


def copy_panels(path, out, first, panel_height):
    """Writes the shard's panels, the first as panel number `first` of the whole picture;
    returns the number of the panel after its last."""
    n = first
    body = inside = False
    for line in lines_of(path):
        if not body:
            body = BODY.match(line) is not None
        elif inside:
            out.write(line)
            inside = line != b"</g>\n"
        elif PANEL.match(line):
            m = PANEL.match(line)
            out.write(m.group(1) + b"%d" % (n * panel_height) + m.group(3))
            n += 1
            inside = True
    return n


def heading(prelude):
    """The lines before the panels but for the picture's height and the "no record" note."""
    return [resize(l, 0) if SIZE.match(l) else l for l in prelude if EMPTY not in l]


def resize(line, height):
    m = SIZE.match(line)
    return m.group(1) + b"%d" % height + m.group(3) + b"%d" % height + m.group(5)


def merge(out_path, shards):
    surveys = [survey(p) for p in shards]
    prelude, head = surveys[0][0], surveys[0][1]
    total, panel_height = 0, None
    for path, (pre, h, panels, height) in zip(shards, surveys):
        if h != head or heading(pre) != heading(prelude):
            fail(path, f"its heading differs from that of {shards[0]}")
        if not panels:
            continue
        if (height - head) % panels or panel_height not in (None, (height - head) // panels):
            fail(path, f"its panels are not as high as those of {shards[0]}")
        panel_height = (height - head) // panels
        prelude = pre  # a picture with panels has no "no record" note
        total += panels
    with scriptio.atomic_output(out_path) as out:
        if not total:  # every record without bases: any shard's picture is the whole one
            out.writelines(prelude + TAIL)
            return
        out.writelines(resize(l, head + panel_height * total) if SIZE.match(l) else l
                       for l in prelude)
        n = 0
        for path, (_, _, panels, _) in zip(shards, surveys):
            if panels:
                n = copy_panels(path, out, n, panel_height)
        out.writelines(TAIL)


def main():
    if len(sys.argv) != 4:
        fail(None, "usage: merge_svg.py OUT.svg RECORDS.tsv SHARD_DIR")
    merge(sys.argv[1], scriptio.shard_files(sys.argv[2], sys.argv[3], ".svg"))


if __name__ == "__main__":
    main()
