"""Reads a hit file and says, for each planted copy, which hits cover it and with what strand;
any hit away from both copies is listed as noise."""
import sys

COPIES = [("chr1", 12000, 13000, "as read"), ("chr2", 20000, 21000, "reverse complemented")]

found = {c: [] for c in COPIES}
noise = []
with open(sys.argv[1]) as f:
    for line in f:
        if line.startswith("#"):  # the head: how the hits were made, the columns
            continue
        fields = line.rstrip("\n").split("\t")
        assert len(fields) in (11, 13), line  # BED6+5 without a null, BED6+7 with one
        rec, start, end, name, bed, strand = fields[:6]
        start, end = int(start), int(end)
        assert 0 <= int(bed) <= 1000 and start < end, line
        covered = [c for c in COPIES if c[0] == rec and start < c[2] and c[1] < end]
        for c in covered:
            found[c].append(f"{name} {strand}")
        if not covered:
            noise.append(line.strip())
for c in COPIES:
    print(f"  copy {c[3]} at {c[0]}:{c[1]}-{c[2]}: " + (", ".join(found[c]) if found[c] else "not found"))
print(f"  elsewhere: {len(noise)} hits" + "".join("\n    " + n for n in noise))
