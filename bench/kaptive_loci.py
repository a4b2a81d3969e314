#!/usr/bin/env python3
"""Writes the loci of Debian's kaptive-data Klebsiella K locus reference (GenBank) as FASTA,
60 bases a line, in the reference's order.

usage: kaptive_loci.py OUT.fa"""
import re
import sys

REFERENCE = "/usr/share/kaptive/reference_database/Klebsiella_k_locus_primary_reference.gbk"
loci, name, seq, inside = [], None, [], False
for line in open(REFERENCE):
    if line.startswith("LOCUS"):
        name, seq, inside = line.split()[1], [], False
    elif line.startswith("ORIGIN"):
        inside = True
    elif line.startswith("//"):
        loci.append((name, "".join(seq).upper()))
    elif inside:
        seq.append(re.sub(r"[^A-Za-z]", "", line))
with open(sys.argv[1], "w") as f:
    for n, s in loci:
        f.write(">" + n + "\n" + "".join(s[i:i + 60] + "\n" for i in range(0, len(s), 60)))
