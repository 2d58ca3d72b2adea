"""The plug-in's parameters as the tests expect hosts to see them, in the hosts' order: the table
in tests/support/parameters.json, which the C++ and page tests read too."""

import json
from pathlib import Path

PARAMETERS = json.loads((Path(__file__).resolve().parent.parent / "support" / "parameters.json").read_text())["parameters"]


def parameter(pid):
    return next(p for p in PARAMETERS if p["id"] == pid)


def choices(pid):
    """A choice's or toggle's texts by index."""
    return parameter(pid)["choices"]


def plain_range(p):
    """(minimum, maximum) in plain values: a choice or toggle ranges over the indices of its texts."""
    return (0, len(p["choices"]) - 1) if "choices" in p else (p["minimum"], p["maximum"])


def default_setting(pid):
    """The default as a preset states it: a choice's text, or a continuous plain value."""
    p = parameter(pid)
    return p["choices"][p["default"]] if "choices" in p else p["default"]
