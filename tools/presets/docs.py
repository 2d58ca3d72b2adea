"""The README's table of factory presets, written from the table and from measurements of each
preset file through the plug-in: the THD of a 1 kHz sine at -18 dBFS and the change in level
of the demo recording."""

import re
import tempfile
import textwrap
from pathlib import Path

import numpy as np
import soundfile

from analysis import measurements, signals
from analysis.staging import replace_file
from velmora.host import run as run_host

from . import generate, product as product_module, table as table_module

README = Path(__file__).resolve().parents[2] / "README.md"
BEGIN, END = "<!-- presets:begin -->", "<!-- presets:end -->"
RATE = 48000
TONE_FREQUENCY, TONE_LEVEL_DB, TONE_LENGTH, SETTLE_SECONDS = 1000.0, -18, 32768, 0.25
HIGHEST_HARMONIC = 15


def render(host, bundle, preset_file, source, target):
    """The preset's output for a WAV file, lined up with its input."""
    run_host(host, bundle, "render", source, target, "--load-preset", preset_file,
             "--compensate-latency", "--no-progress")
    return soundfile.read(str(target), dtype="float64", always_2d=True)[0]


def measure(host, vst3, preset_file, demo, work):
    frequency = signals.coherent_frequency(TONE_FREQUENCY, RATE, TONE_LENGTH)
    tone, (segment,) = signals.stepped_sines([(frequency, TONE_LEVEL_DB)], RATE, SETTLE_SECONDS, TONE_LENGTH)
    source = work / "tone.wav"
    soundfile.write(str(source), np.repeat(tone[:, None], 2, axis=1), RATE, subtype="FLOAT")
    out = render(host, vst3, preset_file, source, work / "tone-out.wav")[:, 0]
    powers = measurements.harmonic_powers(out[segment.start:segment.start + segment.length], RATE, frequency,
                                          HIGHEST_HARMONIC)

    dry = soundfile.read(str(demo), dtype="float64", always_2d=True)[0]
    wet = render(host, vst3, preset_file, demo, work / "demo-out.wav")
    level_change = 10 * np.log10(np.mean(wet ** 2) / np.mean(dry ** 2))
    # Rounded as shown, and "+0.0" rather than "-0.0" for a change too small to show.
    return measurements.thd_percent(powers), round(float(level_change), 1) + 0.0


def block(presets, product, measured):
    def percent(value):
        return f"{value:.2f} %" if value < 10 else f"{value:.1f} %"

    header = ["Preset", "What it is for", "Model", "Intensity", "Quality", "Auto Gain", "THD", "Level change"]
    rows = [[p.name, p.description, *(str(p.settings[pid]) for pid in ("MODEL", "INTENSITY", "QUALITY", "AUTOGAIN")),
             percent(thd), f"{change:+.1f} dB"] for p, (thd, change) in zip(presets, measured)]
    return "\n".join([
        BEGIN,
        "<!-- Written by `bash scripts/presets.sh --docs` from presets/factory.json; edits between these markers are "
        "overwritten. -->",
        "| " + " | ".join(header) + " |",
        "|---|---|---|---:|---|---|---:|---:|",
        *("| " + " | ".join(row) + " |" for row in rows),
        "",
        textwrap.fill(f"Measured through each preset's file in {product.name}'s VST3 bundle at {RATE // 1000} kHz. "
                      f"THD: a 1 kHz sine at {TONE_LEVEL_DB} dBFS, harmonics 2 to {HIGHEST_HARMONIC}. Level change: "
                      "the RMS level of the demo recording (`scripts/demo.sh`) after the preset against before.", 100),
        END,
    ])


def run(host, vst3, lv2, built, demo, rewrite_readme):
    presets = table_module.load()
    product = product_module.read(host, vst3, lv2)
    folder = generate.vst3_folder(built, product)
    measured = []
    with tempfile.TemporaryDirectory() as work:
        for preset in presets:
            measured.append(measure(host, vst3, folder / f"{preset.name}.vstpreset", demo, Path(work)))
            thd, change = measured[-1]
            print(f"{preset.name:28} THD {thd:6.2f} %  level {change:+5.1f} dB", flush=True)
    if rewrite_readme:
        text = README.read_text(encoding="utf-8")
        if text.count(BEGIN) != 1 or text.count(END) != 1 or text.index(BEGIN) > text.index(END):
            raise OSError(f"{README} needs one line {BEGIN} followed by one line {END}")
        pattern = re.compile(re.escape(BEGIN) + ".*?" + re.escape(END), re.S)
        replace_file(README, pattern.sub(lambda _: block(presets, product, measured), text, count=1))
        print(f"rewrote the table of presets in {README}")
