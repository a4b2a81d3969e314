"""The workflow's config keys: their types, defaults and the scorer options they become.

Every key is checked before any job runs: a key the workflow does not know, or a value of the
wrong type, is refused with one message (SettingsError). Values reach the scorers as separate
arguments, never through a shell, so only their types and ranges are checked here.
"""
import math

SCORERS = ("wordscan", "wordscan_masked", "wordscan_masked_mean")


class SettingsError(Exception):
    pass


def _whole(low, high=None):
    def check(key, value):
        if isinstance(value, bool) or not isinstance(value, int) or value < low or (
                high is not None and value > high):
            span = f"{low} to {high}" if high is not None else f"{low} or more"
            raise SettingsError(f"'{key}' must be a whole number, {span}, not {value!r}")
    return check


def _number(low=None):
    def check(key, value):
        if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(
                value) or (low is not None and value < low):
            span = f", {low} or more" if low is not None else ""
            raise SettingsError(f"'{key}' must be a number{span}, not {value!r}")
    return check


def _switch(key, value):
    if not isinstance(value, bool):
        raise SettingsError(f"'{key}' must be true or false, not {value!r} (with snakemake's "
                            f"--config: {key}=True or {key}=False)")


def _text(key, value):
    if not isinstance(value, str):
        raise SettingsError(f"'{key}' must be a text (a path or a name), not {value!r}")


def _one_of(*choices):
    def check(key, value):
        if value not in choices:
            raise SettingsError(f"'{key}' must be one of {', '.join(choices)}, not {value!r}")
    return check


def _files(key, value):
    if not isinstance(value, list) or not value or not all(isinstance(f, str) and f for f in value):
        raise SettingsError(f"'{key}' must be a list of one or more FASTA files")


def _optional(check):
    def optional(key, value):
        if value is not None:
            check(key, value)
    return optional


# key: (default, check). None as a default: not set (the scorer's own default, or required).
KEYS = {
    "queries": (None, _files),
    "targets": (None, _files),
    "program": ("wordscan", _one_of(*SCORERS)),
    "k": (6, _whole(0, 12)),
    "m": (1, _whole(1, 6)),
    "W": (500, _whole(1)),
    "S": (None, _optional(_whole(1))),
    "weights": ("", _text),
    "strand": ("forward", _one_of("forward", "both")),
    "spaced": (None, _optional(_text)),
    "mask_query_repeats": (False, _switch),
    "end_window": (False, _switch),
    "pseudocount": (0, _number(0)),
    "digits": (4, _whole(1, 17)),
    "hits": (False, _switch),
    "min_z": (4, _number()),
    "null": (None, _optional(_whole(0))),
    "seed": (None, _optional(_whole(0))),
    "best": (False, _switch),
    "z_track": (False, _switch),
    "report": (False, _switch),
    "bigwig": (False, _switch),
    "sizes": (False, _switch),
    "split_tracks": (False, _switch),
    "svg_records": (100, _whole(0)),
    "svg_shared_scale": (False, _switch),
    "threads": (1, _whole(1)),
    "bin": ("", _text),
    "out": ("results", _text),
    "shard_bases": (10_000_000, _whole(0)),
    "mem_mb": (2000, _whole(1)),
    "runtime": (720, _whole(1)),
}


def checked(config):
    """The config with every key checked and the defaults filled in; SettingsError when a key
    is unknown, a value has the wrong type, or keys do not go together."""
    # YAML reads a bare key `null` as no key (None): that can only be the key "null".
    config = {("null" if key is None else key): value for key, value in config.items()}
    unknown = [key for key in config if key not in KEYS]
    if unknown:
        raise SettingsError(
            f"unknown key{'s' if len(unknown) > 1 else ''} {', '.join(map(repr, unknown))}; "
            f"the known keys are {', '.join(KEYS)}")
    settings = {key: config.get(key, default) for key, (default, _) in KEYS.items()}
    for key, (_, check) in KEYS.items():
        check(key, settings[key])
    if settings["spaced"] is not None and not settings["spaced"]:
        raise SettingsError("'spaced' must name patterns or a preset, not an empty text")
    # Spaced words take their word length from the patterns' weight, unless k says it too.
    if settings["spaced"] is not None and "k" not in config:
        settings["k"] = None
    if not settings["out"]:
        raise SettingsError("'out' must name a folder")
    if settings["program"] != "wordscan" and not settings["weights"]:
        raise SettingsError(f"{settings['program']} needs a weight table: set 'weights'")
    for key in ("null", "seed"):
        if settings[key] is not None and not (settings["hits"] or settings["z_track"] or settings["report"]):
            raise SettingsError(f"'{key}' is a setting of the hits: it needs 'hits: true' "
                                "(or 'z_track: true' or 'report: true')")
    if settings["best"] and not settings["hits"]:
        raise SettingsError("'best' picks the best query of each region of the hits: it needs 'hits: true'")
    return settings


def number_text(value):
    """A number as an argument: whole numbers without a decimal point, others in full."""
    return str(value) if isinstance(value, int) else repr(value)


def scan_options(s):
    """The scorer's options that shape every window's score and its printed form."""
    options = ["-k", str(s["k"])] if s["k"] is not None else []
    if s["spaced"] is not None:
        options += ["--spaced", s["spaced"]]
    options += ["-m", str(s["m"]), "-w", str(s["W"])]
    if s["S"] is not None:
        options += ["-s", str(s["S"])]
    if s["end_window"]:
        options.append("--end-window")
    if s["mask_query_repeats"]:
        options.append("--mask-query-repeats")
    if s["program"] != "wordscan":
        weights = s["weights"]  # a path, not an option, even when it starts with '-'
        options += ["--weights", weights if not weights.startswith("-") else "./" + weights]
    options += ["--strand", s["strand"], "--pseudocount", number_text(s["pseudocount"]),
                "--digits", str(s["digits"])]
    return options


def threshold_options(s):
    """The threshold of the hits, where they are called (the spools and null_options hold the
    rest of their settings)."""
    return ["--min-z", number_text(s["min_z"])] if s["hits"] or s["report"] else []


def null_options(s, shuffles):
    """The null of the hits: `shuffles` shuffled queries, from the config's seed when set."""
    return ["--null", str(shuffles)] + (["--seed", str(s["seed"])] if s["seed"] is not None else [])
