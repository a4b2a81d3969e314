#!/usr/bin/env python3
"""Writes a target's sizes file from its split.

usage: target_sizes.py RECORDS.tsv OUT.sizes

RECORDS.tsv (written by split_fasta.py) lists every record of the target in order with its
name and its bases, counted as the scorers count them; OUT gets "name<TAB>bases" per record:
what a scan's --sizes writes. OUT appears whole or not at all.
"""
import sys

import scriptio

PROGRAM = "target_sizes"


def main():
    if len(sys.argv) != 3:
        scriptio.fail(PROGRAM, None, "usage: target_sizes.py RECORDS.tsv OUT.sizes")
    records, out_path = sys.argv[1:]
    try:
        with open(records, "rb") as f, scriptio.atomic_output(out_path) as out:
            for number, line in enumerate(f, 1):
                fields = line.rstrip(b"\n").split(b"\t")
                if len(fields) != 4 or not fields[2].isdigit():
                    scriptio.fail(PROGRAM, f"{records}:{number}", "not a line of a split's list")
                out.write(fields[1] + b"\t" + fields[2] + b"\n")
    except OSError as e:
        scriptio.fail(PROGRAM, records, f"cannot read: {e.strerror}")


if __name__ == "__main__":
    main()
