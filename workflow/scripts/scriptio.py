"""Messages and whole-or-nothing output files, shared by the workflow's scripts."""
import contextlib
import os
import sys
import tempfile


def fail(program, where, what):
    """One line "<program>: <where>: <what>" on standard error, then exit status 1."""
    sys.stderr.write(f"{program}: {where}: {what}\n" if where else f"{program}: {what}\n")
    sys.exit(1)


def plain_mode(bits):
    """The mode a file or directory created with `bits` gets under the process's umask."""
    mask = os.umask(0)
    os.umask(mask)
    return bits & ~mask


@contextlib.contextmanager
def atomic_output(path):
    """A binary file to write that appears as `path` only when the block ends without error:
    it is written under a temporary name in the same directory and renamed then."""
    directory = os.path.dirname(os.path.abspath(path))
    fd, temp = tempfile.mkstemp(prefix=os.path.basename(path) + ".tmp.", dir=directory)
    try:
        with os.fdopen(fd, "wb") as f:
            yield f
        os.chmod(temp, plain_mode(0o666))  # mkstemp makes 0600
        os.rename(temp, path)
    finally:
        if os.path.exists(temp):
            os.unlink(temp)


def shard_files(records, directory, ending):
    """The files `directory`/<stem><ending> of the shards that records.tsv (as split_fasta.py
    writes it) names, in target order."""
    stems = []
    try:
        with open(records, "rb") as f:
            for line in f:
                stem = line.split(b"\t", 1)[0].decode()
                if not stems or stems[-1] != stem:
                    stems.append(stem)
    except OSError as e:
        fail(os.path.basename(sys.argv[0]), records, f"cannot read: {e.strerror}")
    return [os.path.join(directory, stem + ending) for stem in stems]
