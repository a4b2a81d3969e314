#!/usr/bin/env python3
"""Splits a target FASTA (plain or gzip-compressed) into shards of whole records.

usage: split_fasta.py [--shard-bases N] TARGET.fa OUTDIR

OUTDIR receives s1.fa, s2.fa, ... and records.tsv. Every record goes to a shard of its own,
except that while a shard holds fewer than N bases (default 0) the next record joins it. The
records are copied byte for byte, header and sequence lines, in file order. records.tsv has
one line per record: its shard's stem, its name, its bases and the line of its header. A line
starting with '>' opens a record, as the scorers read it, so the records of a shard scan
exactly as they scan inside the whole file. OUTDIR appears whole or not at all: it is filled
under a temporary name and renamed at the end.
"""
import gzip
import os
import shutil
import sys
import tempfile
import zlib

import scriptio
from fastarecords import BLANKS, open_fasta, record_name

PROGRAM = "split_fasta"


def fail(where, what):
    scriptio.fail(PROGRAM, where, what)


def split_records(path, work, shard_bases):
    """Writes the shards into `work`; returns the rows of records.tsv."""
    rows = []          # [stem, name, bases, header line]
    out = None
    shards = 0
    shard_held = 0     # bases in the open shard
    try:
        with open_fasta(path, PROGRAM) as f:
            for number, line in enumerate(f, 1):
                if line.startswith(b">"):
                    name = record_name(line)
                    if not name:
                        fail(f"{path}:{number}", "header without a name")
                    if out is None or shard_held >= shard_bases:
                        if out:
                            out.close()
                        shards += 1
                        stem = f"s{shards}"
                        out = open(os.path.join(work, stem + ".fa"), "wb")
                        shard_held = 0
                    rows.append([stem, name, 0, number])
                elif out is None:
                    if line.strip(BLANKS + b"\n"):
                        fail(f"{path}:{number}", "sequence before the first header")
                    continue
                else:
                    bases = len(line.translate(None, BLANKS + b"\n"))
                    rows[-1][2] += bases
                    shard_held += bases
                out.write(line)
    except EOFError:
        fail(path, "compressed input ends too early")
    except (gzip.BadGzipFile, zlib.error) as e:
        fail(path, f"corrupt compressed input ({e})")
    except OSError as e:
        fail(path, f"cannot read: {e.strerror or e}")
    finally:
        if out:
            out.close()
    return rows


def split(path, outdir, shard_bases):
    parent = os.path.dirname(os.path.abspath(outdir))
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(prefix=os.path.basename(outdir) + ".tmp.", dir=parent)
    try:
        rows = split_records(path, work, shard_bases)
        if not rows:
            fail(path, "no FASTA record")
        with open(os.path.join(work, "records.tsv"), "wb") as f:
            for stem, name, bases, number in rows:
                f.write(b"%s\t%s\t%d\t%d\n" % (stem.encode(), name, bases, number))
        os.chmod(work, scriptio.plain_mode(0o777))  # mkdtemp makes 0700
        if os.path.isdir(outdir):
            shutil.rmtree(outdir)
        os.rename(work, outdir)
    finally:
        if os.path.isdir(work):
            shutil.rmtree(work)


def main():
    args = sys.argv[1:]
    shard_bases = 0
    if args[:1] == ["--shard-bases"] and len(args) >= 2:
        try:
            shard_bases = int(args[1])
        except ValueError:
            shard_bases = -1
        if shard_bases < 0:
            fail(None, f"--shard-bases must be a whole number of bases, 0 or more, not '{args[1]}'")
        args = args[2:]
    if len(args) != 2:
        fail(None, "usage: split_fasta.py [--shard-bases N] TARGET.fa OUTDIR")
    split(args[0], args[1], shard_bases)


if __name__ == "__main__":
    main()
