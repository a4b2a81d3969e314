#!/usr/bin/env python3
"""Runs the shell sessions of a Markdown file and holds them to the output they show.

A session is a fenced block whose info string is "console tutorial". In it a line that begins
with "$ " is a command (a line ending in a backslash continues it on the next line); the lines
after it, up to the next command or the end of the block, are what it prints, standard output
and standard error together. The sessions run one after the other in one scratch folder that
holds a copy of the repository's examples/ folder, with the programs found on PATH, so a
command may use the files an earlier one wrote.

usage: readme_tutorial.py [--update] FILE.md...
Each file runs in a scratch folder of its own. Without --update it prints each command whose
output differs, with both outputs, and exits 1; with --update it writes what the commands print
into the files instead (to follow a change of the programs: PATH=build/release/bin:$PATH
python3 tests/tools/readme_tutorial.py --update README.md docs/*.md)."""
import os
import shutil
import subprocess
import sys
import tempfile

FENCE = "```console tutorial"


def sessions(lines):
    """(first line, end line) of every session's body."""
    out, start = [], None
    for i, line in enumerate(lines):
        if start is None and line.rstrip("\n") == FENCE:
            start = i + 1
        elif start is not None and line.rstrip("\n") == "```":
            out.append((start, i))
            start = None
    if start is not None:
        sys.exit("readme_tutorial: a session opened at line %d is never closed" % start)
    return out


def commands(body):
    """[(command text, [shown lines])] of one session body."""
    out, i = [], 0
    while i < len(body):
        if not body[i].startswith("$ "):
            sys.exit("readme_tutorial: output before the first command: %r" % body[i])
        cmd = [body[i][2:]]
        while cmd[-1].rstrip("\n").endswith("\\") and i + 1 < len(body):
            i += 1
            cmd.append(body[i])
        i += 1
        shown = []
        while i < len(body) and not body[i].startswith("$ "):
            shown.append(body[i])
            i += 1
        out.append(("".join(cmd), shown))
    return out


ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def run_file(path, update):
    """Runs the sessions of one file; returns (commands, commands whose output differs)."""
    lines = open(path).read().splitlines(keepends=True)
    blocks = sessions(lines)
    env = dict(os.environ, LC_ALL="C")
    failed, count, new = 0, 0, list(lines)
    with tempfile.TemporaryDirectory() as work:
        shutil.copytree(os.path.join(ROOT, "examples"), os.path.join(work, "examples"))
        results = []
        for start, end in blocks:
            ran = []
            for cmd, shown in commands(lines[start:end]):
                count += 1
                proc = subprocess.run(["bash", "-c", cmd], cwd=work, env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, timeout=300)
                got = proc.stdout.decode(errors="replace")
                if got and not got.endswith("\n"):
                    got += "\n"
                if got != "".join(shown):
                    failed += 1
                    if not update:
                        sys.stdout.write("--- %s: $ %s--- shown:\n%s--- printed:\n%s" % (os.path.relpath(path, ROOT), cmd, "".join(shown), got))
                ran.append("$ " + cmd + got)
            results.append((start, end, "".join(ran).splitlines(keepends=True)))
        for start, end, body in reversed(results):
            new[start:end] = body
    if update and new != lines:
        open(path, "w").write("".join(new))
    return count, failed


def main():
    args = sys.argv[1:]
    update = args[:1] == ["--update"]
    paths = [os.path.abspath(a) for a in (args[1:] if update else args)]
    count = failed = 0
    for path in paths:
        c, f = run_file(path, update)
        count, failed = count + c, failed + f
    if update:
        print("%d commands in %d files; %d outputs rewritten" % (count, len(paths), failed))
        return 0
    if failed:
        print("%d of %d commands print other than their file shows (update with --update)" % (failed, count))
        return 1
    if count == 0:
        print("no session in " + " ".join(args))
        return 1
    print("every command prints what its file shows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
