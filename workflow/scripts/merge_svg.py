#!/usr/bin/env python3
"""Stacks the score pictures of a target's record shards into one picture of the target.

usage: merge_svg.py [--svg-records N] OUT.svg RECORDS.tsv SHARD_DIR

The shard pictures are SHARD_DIR/<stem>.svg for the shards that RECORDS.tsv (written by
split_fasta.py) lists, in target order. Each, drawn by a scorer's --svg from the shard's
records, holds the heading (title and legend of the queries) and one panel per record with
bases. A panel depends only on its own record's windows, so the picture of the whole target is the
heading once and the panels of all shards one below the other, in the shards' order: the
picture one scan of the whole target draws. The panels are taken as the scorer drew them,
from its unrounded scores; only their vertical places and the picture's height are set anew.
The shards draw every record (--svg-records 0); with --svg-records N (N > 0) the picture keeps,
as a scan does, the N panels with the highest scores (each panel carries its record's highest
score in full, data-top) and says how many it left out. OUT appears whole or not at all.
"""
import re
import sys

import scriptio

PROGRAM = "merge_svg"
SIZE = re.compile(rb'^(<svg .*height=")(\d+)(" viewBox="0 0 \d+ )(\d+)(".*)$', re.S)
BODY = re.compile(rb'^<g transform="translate\(0,(\d+)\)">\n$')
PANEL = re.compile(rb'^(<g class="record" .*transform="translate\(0,)(\d+)(\)">\n)$', re.S)
TOP = re.compile(rb' data-top="([^"]*)"')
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
    """The lines before the panels, the height of the heading, the panels' highest scores
    (None where a record has none) and the height of the picture, read in one pass without
    holding the panels."""
    prelude, head, panels, height = [], None, [], None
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
            top = TOP.search(line)
            if not top:
                fail(f"{path}:{number}", "a record's panel without its highest score (data-top)")
            panels.append(None if top.group(1) == b"none" else float(top.group(1)))
            inside = True
        elif line not in TAIL:
            fail(f"{path}:{number}", "expected the start of a record's panel")
    if head is None or height is None or inside or last != TAIL:
        fail(path, "not a whole score picture of the suite's scorers")
    return prelude, head, panels, height


def copy_panels(path, out, first, keep, placed, panel_height):
    """Writes those of the shard's panels whose numbers in the whole target (the first is
    `first`) are in `keep`, the first as panel number `placed` of the picture; returns the
    numbers after the shard's last panel and after the last panel written."""
    n = first
    body = inside = copying = False
    for line in lines_of(path):
        if not body:
            body = BODY.match(line) is not None
        elif inside:
            if copying:
                out.write(line)
            inside = line != b"</g>\n"
        elif PANEL.match(line):
            copying = n in keep
            if copying:
                m = PANEL.match(line)
                out.write(m.group(1) + b"%d" % (placed * panel_height) + m.group(3))
                placed += 1
            n += 1
            inside = True
    return n, placed


def chosen(tops, most):
    """The panels a scan draws when at most `most` (0: all) may be: those with the highest
    score, the earlier first among equals, in target order."""
    order = list(range(len(tops)))
    if not most or len(tops) <= most:
        return order
    order.sort(key=lambda i: (tops[i] is None, -(tops[i] or 0.0), i))
    return sorted(order[:most])


def heading(prelude):
    """The lines before the panels but for the picture's height and the "no record" note."""
    return [resize(l, 0) if SIZE.match(l) else l for l in prelude if EMPTY not in l]


def resize(line, height):
    m = SIZE.match(line)
    return m.group(1) + b"%d" % height + m.group(3) + b"%d" % height + m.group(5)


MAX_PIXELS = 32767  # common rasterisers draw no picture taller than this


def note(head, drawn, total, cut_to_fit):
    """The line a scan writes under the legend when it leaves records out."""
    why = (b"the picture stays within 32767 pixels; --svg-records chooses how many are drawn"
           if cut_to_fit else b"--svg-records chooses how many are drawn")
    return (b'<text class="note" x="72" y="%d" fill="#555">%d of %d records drawn, those with '
            b'the highest scores; %d left out (%s)</text>\n'
            % (head + 6, drawn, total, total - drawn, why))


def merge(out_path, shards, most):
    surveys = [survey(p) for p in shards]
    prelude, head = surveys[0][0], surveys[0][1]
    tops, panel_height = [], None
    for path, (pre, h, panels, height) in zip(shards, surveys):
        if h != head or heading(pre) != heading(prelude):
            fail(path, f"its heading differs from that of {shards[0]}")
        if not panels:
            continue
        if (height - head) % len(panels) or panel_height not in (None, (height - head) // len(panels)):
            fail(path, f"its panels are not as high as those of {shards[0]}")
        panel_height = (height - head) // len(panels)
        prelude = pre  # a picture with panels has no "no record" note
        tops += panels
    with scriptio.atomic_output(out_path) as out:
        if not tops:  # every record without bases: any shard's picture is the whole one
            out.writelines(prelude + TAIL)
            return
        # As many panels as stay within the rasterisers' limit, as a scan draws them.
        fit = max(1, (MAX_PIXELS - (head + 20)) // panel_height)
        wanted = min(most, len(tops)) if most else len(tops)
        cut_to_fit = wanted > fit
        keep = chosen(tops, fit if cut_to_fit else most)
        if cut_to_fit:
            sys.stderr.write(f"{PROGRAM}: warning: the picture draws {len(keep)} of the {wanted} records "
                             f"asked for (those with the highest scores), so that it stays within "
                             f"{MAX_PIXELS} pixels, the most that common viewers draw\n")
        if len(keep) < len(tops):  # the note takes a line of the heading
            prelude = prelude[:-1] + [note(head, len(keep), len(tops), cut_to_fit),
                                      b"<g transform=\"translate(0,%d)\">\n" % (head + 20)]
            head += 20
        out.writelines(resize(l, head + panel_height * len(keep)) if SIZE.match(l) else l
                       for l in prelude)
        n = placed = 0
        keep = set(keep)
        for path, (_, _, panels, _) in zip(shards, surveys):
            if panels:
                n, placed = copy_panels(path, out, n, keep, placed, panel_height)
        out.writelines(TAIL)


def main():
    args = sys.argv[1:]
    most = 0
    if args[:1] == ["--svg-records"] and len(args) > 1 and args[1].isdigit():
        most = int(args[1])
        args = args[2:]
    if len(args) != 3:
        fail(None, "usage: merge_svg.py [--svg-records N] OUT.svg RECORDS.tsv SHARD_DIR")
    merge(args[0], scriptio.shard_files(args[1], args[2], ".svg"), most)


if __name__ == "__main__":
    main()
