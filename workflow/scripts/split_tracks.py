#!/usr/bin/env python3
"""Writes each track of a merged bedGraph to a file of its own.

usage: split_tracks.py MERGED.bedGraph OUT1.bedGraph [OUT2.bedGraph ...]

MERGED holds one track per query (a track line and its window lines), in query order; OUTn
gets the n-th track, its track line and its lines unchanged: what a scan's --split-tracks
writes for that query. There must be as many files as tracks. Every file appears whole or
not at all, and none before all are written.
"""
import contextlib
import sys

import scriptio

PROGRAM = "split_tracks"
TRACK = b"track "


def main():
    if len(sys.argv) < 3:
        scriptio.fail(PROGRAM, None, "usage: split_tracks.py MERGED.bedGraph OUT1.bedGraph ...")
    merged, outs = sys.argv[1], sys.argv[2:]
    try:
        with open(merged, "rb") as f, contextlib.ExitStack() as stack:
            files = iter(stack.enter_context(scriptio.atomic_output(p)) for p in outs)
            out = None
            tracks = 0
            for number, line in enumerate(f, 1):
                if line.startswith(TRACK):
                    tracks += 1
                    out = next(files, None)
                    if out is None:
                        scriptio.fail(PROGRAM, f"{merged}:{number}",
                                      f"more tracks than the {len(outs)} files named")
                elif out is None:
                    scriptio.fail(PROGRAM, f"{merged}:{number}",
                                  "window line before the first track line")
                out.write(line)
            if tracks != len(outs):
                scriptio.fail(PROGRAM, merged, f"{tracks} tracks for {len(outs)} files")
    except OSError as e:
        scriptio.fail(PROGRAM, merged, f"cannot read: {e.strerror}")


if __name__ == "__main__":
    main()
