"""The shuffles of the hits' null that one scan of a whole target takes by default.

A shard's scan cannot know the whole target's windows, so the workflow works the number out
from the split's list of records and gives every shard the same --null: the rule of the
scorers' FASTA form (20 shuffles, raised until at least ten pooled null values lie beyond
min z, a tenth more for windows left unscored, at most 1,000 a query and 20,000 in all), with
the windows counted as the scorer counts them (one for a record shorter than a window, and
only until enough are seen). The workflow test holds the result to a single scan's.
"""
import math

DEFAULT = 20


def shuffles_for(min_z, windows):
    """The shuffles that put ten pooled null values beyond min_z over `windows` windows."""
    need = 10 / (0.5 * math.erfc(min_z / math.sqrt(2.0))) / max(windows, 1)
    return None if need >= 1e18 else math.ceil(need)


def window_count(length, W, S, end_window=False):
    """The windows of a record, with the one ending at its end that --end-window adds."""
    if length < W:
        return 1
    return (length - W) // S + 1 + (1 if end_window and length > W and (length - W) % S else 0)


def default_shuffles(lengths, W, S, min_z, queries, end_window=False):
    """The --null of a single scan of a target of records of `lengths` bases, in order."""
    most = max(DEFAULT, min(1000, 20000 // max(queries, 1)))
    pooled = shuffles_for(min_z, 1)
    if pooled is None:
        return DEFAULT
    enough = pooled // DEFAULT + 1
    windows = 0
    for length in lengths:
        if windows >= enough:
            break
        windows += window_count(length, W, S, end_window)
    want = shuffles_for(min_z, windows)
    return min(most, max(DEFAULT, want + (want + 9) // 10))


def record_lengths(records_tsv):
    """The bases of every record of a split's list (records.tsv), in target order."""
    with open(records_tsv, "rb") as f:
        return [int(line.split(b"\t")[2]) for line in f if line.strip()]
