"""Reading FASTA as the scorers read it: plain or gzip-compressed, a record opened by a line
starting with '>' and named by the first word of its header."""
import gzip
import re
import zlib

import scriptio

BLANKS = b" \t\r\v\f"


def open_fasta(path, program):
    """The file, decompressed when it starts with gzip's magic bytes."""
    try:
        f = open(path, "rb")
    except OSError as e:
        scriptio.fail(program, path, f"cannot open: {e.strerror}")
    magic = f.read(2)
    f.seek(0)
    return gzip.GzipFile(fileobj=f, mode="rb") if magic == b"\x1f\x8b" else f


def record_name(header):
    """The header's first word, after '>' and any blanks, as the scorers name a record."""
    # bytes.split() cuts at the scorers' blanks (space, tab, \r, \v, \f) and the newline.
    words = header[1:].split(None, 1)
    return words[0] if words else b""


def record_names(path, program):
    """The names of the file's records, in file order."""
    try:
        with open_fasta(path, program) as f:
            return [record_name(line) for line in f if line.startswith(b">")]
    except (EOFError, gzip.BadGzipFile, zlib.error, OSError) as e:
        scriptio.fail(program, path, f"cannot read: {getattr(e, 'strerror', None) or e}")


def safe_file_name(name):
    """A record name as the scorers put it in a file name: every byte other than A-Z, a-z,
    0-9, '.', '_' and '-' becomes '_'."""
    return re.sub(rb"[^A-Za-z0-9._-]", b"_", name).decode("ascii")
