#!/usr/bin/env python3
"""Merges the bedGraph shards of one query set and one target into one bedGraph.

usage: merge_bedgraph.py OUT.bedGraph RECORDS.tsv SHARD_DIR

The shards are the scans SHARD_DIR/<stem>.bedGraph of the target's shards that RECORDS.tsv
(written by split_fasta.py) lists, taken in the order of the records in the target. Each holds the same tracks (one per query, in query order), each a track line and its window
lines. OUT holds every track once, its track line followed by the track's lines from every
shard in turn: tracks in query order, windows by record in target order, then by start. That
is what one scan of the whole target writes. OUT appears whole or not at all.
"""
import sys

import scriptio

PROGRAM = "merge_bedgraph"
TRACK = b"track "  # a window line of a record named "track" starts "track\t"


def fail(where, what):
    scriptio.fail(PROGRAM, where, what)


def track_spans(path):
    """The shard's track lines and, per track, the byte range of its window lines."""
    headers, starts = [], []
    offset = 0
    last = b"\n"
    try:
        with open(path, "rb") as f:
            for number, line in enumerate(f, 1):
                if line.startswith(TRACK):
                    headers.append(line)
                    starts.append(offset + len(line))
                elif not headers:
                    fail(f"{path}:{number}", "window line before the first track line")
                offset += len(line)
                last = line
    except OSError as e:
        fail(path, f"cannot read: {e.strerror}")
    if not headers:
        fail(path, "no track line")
    if not last.endswith(b"\n"):
        fail(path, "the last line has no line end (a cut-off file?)")
    ends = [s - len(h) for s, h in zip(starts[1:], headers[1:])] + [offset]
    return headers, list(zip(starts, ends))


def copy_range(src, dst, start, end):
    src.seek(start)
    left = end - start
    while left > 0:
        block = src.read(min(left, 1 << 20))
        if not block:
            fail(src.name, "file changed while being merged")
        dst.write(block)
        left -= len(block)


def merge(out_path, shards):
    spans = []
    headers = None
    for path in shards:
        h, s = track_spans(path)
        if headers is None:
            headers = h
        elif h != headers:
            fail(path, f"its track lines differ from those of {shards[0]}")
        spans.append(s)
    # A shard is opened for each track in turn: thousands of shards may not be open at once.
    with scriptio.atomic_output(out_path) as out:
        for q, header in enumerate(headers):
            out.write(header)
            for path, s in zip(shards, spans):
                with open(path, "rb") as f:
                    copy_range(f, out, *s[q])


def main():
    if len(sys.argv) != 4:
        fail(None, "usage: merge_bedgraph.py OUT.bedGraph RECORDS.tsv SHARD_DIR")
    merge(sys.argv[1], scriptio.shard_files(sys.argv[2], sys.argv[3], ".bedGraph"))


if __name__ == "__main__":
    main()
