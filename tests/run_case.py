#!/usr/bin/env python3
"""Runs one end-to-end case folder and compares what the programs did, byte for byte.

A case folder holds:
  cmd      a bash script, run in a scratch copy of the folder with the built programs on PATH
  stdout   expected standard output (absent: must be empty)
  stderr   expected standard error (absent: must be empty)
  status   expected exit status of cmd (absent: 0)
  expect/  files that must exist afterwards in the scratch folder with exactly this content
  absent   names, one per line, that must not exist afterwards
  no_sanitizer  (empty) the case is left out of the sanitizer build (tests/CMakeLists.txt)
Every other file is an input and is copied into the scratch folder. The environment variable
TESTS_DIR names the tests folder, so that cases can share the generators in tests/tools.
"""
import os
import shutil
import subprocess
import sys
import tempfile

CONTROL = {"cmd", "stdout", "stderr", "status", "expect", "absent", "no_sanitizer"}


def read(path, default=b""):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return default


def show(label, want, got):
    sys.stderr.write(f"--- {label}: expected ---\n{want.decode(errors='replace')}\n"
                     f"--- {label}: got ---\n{got.decode(errors='replace')}\n")


def main():
    bindir, case = sys.argv[1], os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        for name in os.listdir(case):
            if name in CONTROL:
                continue
            src = os.path.join(case, name)
            if os.path.isdir(src):
                shutil.copytree(src, os.path.join(work, name))
            else:
                shutil.copy2(src, os.path.join(work, name))
        env = dict(os.environ)
        env["PATH"] = os.path.abspath(bindir) + os.pathsep + env.get("PATH", "")
        env["LC_ALL"] = "C"
        env["TESTS_DIR"] = os.path.dirname(os.path.abspath(__file__))
        proc = subprocess.run(["bash", os.path.join(case, "cmd")], cwd=work, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        ok = True
        want_status = int(read(os.path.join(case, "status"), b"0").strip() or b"0")
        if proc.returncode != want_status:
            sys.stderr.write(f"exit status: expected {want_status}, got {proc.returncode}\n")
            ok = False
        for stream, got in (("stdout", proc.stdout), ("stderr", proc.stderr)):
            want = read(os.path.join(case, stream))
            if got != want:
                show(stream, want, got)
                ok = False
        expect_dir = os.path.join(case, "expect")
        if os.path.isdir(expect_dir):
            for name in sorted(os.listdir(expect_dir)):
                got = read(os.path.join(work, name), None)
                want = read(os.path.join(expect_dir, name))
                if got is None:
                    sys.stderr.write(f"file {name}: expected to exist, missing\n")
                    ok = False
                elif got != want:
                    show(f"file {name}", want, got)
                    ok = False
        for name in read(os.path.join(case, "absent")).decode().split():
            if os.path.exists(os.path.join(work, name)):
                sys.stderr.write(f"file {name}: expected to be absent, exists\n")
                ok = False
        leftovers = [n for n in os.listdir(work) if ".tmp" in n]
        if leftovers:
            sys.stderr.write(f"temporary files left behind: {leftovers}\n")
            ok = False
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
