#!/usr/bin/env python3
"""Checks the relative links of Markdown files: every linked file exists, and every #anchor is
a heading of the linked file (as GitHub makes anchors: lower case, punctuation dropped, blanks
as -). Prints each broken link and exits 1 if there is one.

usage: check_links.py ROOT FILE.md..."""
import os
import re
import sys


def anchors(path):
    out, fence = set(), False
    for line in open(path):
        if line.startswith("```"):
            fence = not fence
        m = re.match(r"^#{1,6} (.*)", line)
        if m and not fence:
            text = re.sub(r"[^\w\- ]", "", m.group(1).strip().lower())
            out.add(text.replace(" ", "-"))
    return out


def main():
    root, files = sys.argv[1], sys.argv[2:]
    bad = 0
    for rel in files:
        path = os.path.join(root, rel)
        text = re.sub(r"```.*?```", "", open(path).read(), flags=re.S)
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"^[a-z]+:", target):
                continue
            file, _, anchor = target.partition("#")
            dest = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
            if not os.path.exists(dest):
                print("%s: link to %s: no such file" % (rel, target))
                bad += 1
            elif anchor and dest.endswith(".md") and anchor not in anchors(dest):
                print("%s: link to %s: no such heading" % (rel, target))
                bad += 1
    print("%d broken links" % bad)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
