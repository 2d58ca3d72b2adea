"""What the report renders and how each render is measured.

A case is one render of one generated signal with one group of settings; a signal may hold
several steady stretches (levels or tones) so that one render serves a whole curve.
"""

import math
from dataclasses import dataclass

import numpy as np

from . import measurements as m
from . import signals

RATE = 48000
TRANSFER_FREQUENCY = 50.0
TRANSFER_INTENSITIES = (25, 50, 100)
SWEEP_FREQUENCY = 1000.0
SWEEP_INTENSITIES = (25, 50, 100)
HARMONIC_INTENSITIES = (50, 100)
HARMONIC_LEVELS = (-18, 0)
TABLE_INTENSITY = 100  # the summary table's THD column
HIGHEST_HARMONIC = 15
# Harmonics and THD are measured at the plug-in's default quality, what a producer hears on
# inserting it; the coherent test tones keep folded images off the harmonics' bins at any quality.
SWEEP_QUALITY = "MID"
ALIAS_FREQUENCIES = (7000.0, 15000.0)
ALIAS_LEVEL = -6
ALIAS_INTENSITY = 100
RESPONSE_LEVEL = -40
RESPONSE_INTENSITIES = (50, 100)


@dataclass(frozen=True)
class Detail:
    """How long and how finely the report measures: the full report or a quick look."""
    sweep_length: int
    alias_length: int
    response_length: int
    settle_seconds: float
    level_step: int
    tones_per_octave: int


FULL = Detail(sweep_length=32768, alias_length=65536, response_length=65536, settle_seconds=0.25,
              level_step=3, tones_per_octave=12)
QUICK = Detail(sweep_length=16384, alias_length=16384, response_length=16384, settle_seconds=0.1,
               level_step=6, tones_per_octave=3)


@dataclass
class Signal:
    samples: np.ndarray
    segments: list = None      # stepped sines: the stretches to measure
    bins: np.ndarray = None    # multitone: the tones' bins
    start: int = 0             # multitone: start of the steady period
    length: int = 0            # multitone: the period


def make_signals(detail):
    sweep_f = signals.coherent_frequency(SWEEP_FREQUENCY, RATE, detail.sweep_length)
    levels = list(range(-60, 1, detail.level_step))
    assert all(level in levels for level in HARMONIC_LEVELS)
    period = RATE / TRANSFER_FREQUENCY
    assert period == int(period), "the transfer sine must fill a whole number of samples"
    response, bins, start = signals.multitone(
        RATE, detail.response_length, 20.0, 20000.0, detail.tones_per_octave, RESPONSE_LEVEL,
        periods=1 + math.ceil(0.5 * RATE / detail.response_length))
    return {
        # The hysteresis needs a good many cycles of a slow sine to settle on its loop.
        "transfer": Signal(*signals.stepped_sines([(TRANSFER_FREQUENCY, 0)], RATE, 1.0, int(period))),
        "sweep": Signal(*signals.stepped_sines([(sweep_f, level) for level in levels], RATE,
                                               detail.settle_seconds, detail.sweep_length)),
        "alias": Signal(*signals.stepped_sines(
            [(signals.coherent_frequency(f, RATE, detail.alias_length), ALIAS_LEVEL) for f in ALIAS_FREQUENCIES],
            RATE, detail.settle_seconds, detail.alias_length)),
        "response": Signal(response, bins=bins, start=start, length=detail.response_length),
    }


@dataclass
class Case:
    model: str
    kind: str        # which signal, and which measurement reads the render
    intensity: int
    quality: str

    def settings(self):
        return {"Model": self.model, "Intensity": self.intensity, "Quality": self.quality, "Auto Gain": "Off"}

    def describe(self):
        what = {"transfer": "transfer curve, 50 Hz at 0 dBFS", "sweep": "harmonics and THD, 1 kHz from -60 to 0 dBFS",
                "alias": "aliasing, 7 and 15 kHz at -6 dBFS", "response": "frequency response at -40 dBFS"}[self.kind]
        return f"{self.model} {what}, INTENSITY {self.intensity}, QUALITY {self.quality}"

    def tag(self):
        return f"{self.model}-{self.kind}-{self.intensity}-{self.quality}".lower()


def plan(models, qualities):
    cases = []
    for model in models:
        cases += [Case(model, "transfer", i, "LOW") for i in TRANSFER_INTENSITIES]
        cases += [Case(model, "sweep", i, SWEEP_QUALITY) for i in SWEEP_INTENSITIES]
        cases += [Case(model, "alias", ALIAS_INTENSITY, q) for q in qualities]
        cases += [Case(model, "response", i, q) for i in RESPONSE_INTENSITIES for q in qualities]
    return cases


def measure(case, signal, output):
    """The numbers (and the curves to draw) of one render."""
    x = signal.samples
    if case.kind == "transfer":
        seg = signal.segments[0]
        dry, wet = x[seg.start:seg.start + seg.length], output[seg.start:seg.start + seg.length]
        slope, offset, deviation = m.line_fit(dry, wet)
        return {"input": dry, "output": wet, "slope": slope, "offset": offset,
                "deviation": deviation, "loop_area": m.loop_area(dry, wet)}
    if case.kind == "sweep":
        rows = []
        for seg in signal.segments:
            powers = m.harmonic_powers(output[seg.start:seg.start + seg.length], RATE, seg.frequency, HIGHEST_HARMONIC)
            rows.append({"level_db": seg.level_db, "frequency": seg.frequency, "thd_percent": m.thd_percent(powers),
                         "harmonics_db": m.harmonics_db(powers)})
        return {"levels": rows}
    if case.kind == "alias":
        tones = []
        for seg in signal.segments:
            wet = output[seg.start:seg.start + seg.length]
            figure, fundamental = m.aliasing(wet, RATE, seg.frequency)
            with np.errstate(divide="ignore"):
                spectrum = 10 * np.log10(m.power_spectrum(wet) / fundamental)
            tones.append({"frequency": seg.frequency, "figure_db": figure, "spectrum_db": spectrum,
                          "bin_hz": RATE / seg.length})
        return {"tones": tones, "figure_db": max(t["figure_db"] for t in tones)}
    if case.kind == "response":
        period = slice(signal.start, signal.start + signal.length)
        return {"frequencies": signal.bins * RATE / signal.length,
                "gain_db": m.response_db(x[period], output[period], signal.bins)}
    raise ValueError(case.kind)
