"""The README's measured part: a table and a few pictures between two marker lines, written by
`scripts/analyze.sh --docs` so that the numbers always come from a run of the command."""

import re
import textwrap

from . import cases, page

BEGIN, END = "<!-- analysis:begin -->", "<!-- analysis:end -->"


class ReadmeError(Exception):
    pass


def check_markers(text):
    if text.count(BEGIN) != 1 or text.count(END) != 1 or text.index(BEGIN) > text.index(END):
        raise ReadmeError(f"README.md needs one line {BEGIN} followed by one line {END}")


def block(summary, pictures):
    """The markdown between the markers. `pictures` is a list of (path from the README, caption)."""
    header = page.summary_header(summary["qualities"])
    lines = [
        BEGIN,
        "<!-- Written by `bash scripts/analyze.sh --docs`; edits between these markers are overwritten. -->",
        f"Measured through {summary['plugin']['name']} {summary['plugin']['version']} at {cases.RATE // 1000} kHz, "
        "Auto Gain off:",
        "",
        "| " + " | ".join(header) + " |",
        "|---|" + "---:|" * (len(header) - 1),
        *("| " + " | ".join(row) + " |" for row in page.summary_rows(summary)),
        "",
        textwrap.fill(
            f"THD: a 1 kHz sine at INTENSITY 100, QUALITY {cases.SWEEP_QUALITY}. Aliasing: the energy of everything "
            "in the output that is neither the fundamental nor one of its true harmonics below Nyquist, in dB below "
            "the fundamental, for a 7 kHz and a 15 kHz sine at -6 dBFS, INTENSITY 100 (the worse of the two).", 100),
        "",
    ]
    for path, caption in pictures:
        lines += [f"![{caption}]({path})", ""]
    lines.append(END)
    return "\n".join(lines)


def rewrite(text, new_block):
    check_markers(text)
    pattern = re.compile(re.escape(BEGIN) + ".*?" + re.escape(END), re.S)
    return pattern.sub(lambda _: new_block, text, count=1)
