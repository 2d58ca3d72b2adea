"""Test signals for the analysis report, with the sample ranges the measurements read.

Steady tones sit exactly on an FFT bin of the analysis length (coherent sampling), and on an odd
bin of a power-of-two length: harmonic n then lands on bin n*k, and an image folded back from
above Nyquist on |n*k - m*length|, which for odd k never meets a true harmonic's bin. Of the
odd bins near the wanted frequency the one whose images keep farthest from the true harmonics
is taken, so a band around each harmonic holds that harmonic alone.
"""

from dataclasses import dataclass

import numpy as np


def dbfs(level_db):
    """Peak amplitude of a sine at level_db dBFS (0 dBFS = full-scale peak)."""
    return 10.0 ** (level_db / 20.0)


def coherent_frequency(target, rate, length, guard_bins=20, orders=120, search_bins=64):
    """A frequency near `target` on an odd bin of `length`, chosen as above."""
    assert length & (length - 1) == 0, "the analysis length must be a power of two"
    centre = int(round(target * length / rate))
    candidates = sorted((k for k in range(centre - search_bins, centre + search_bins + 1) if k > 0 and k % 2),
                        key=lambda k: abs(k - centre))
    q = np.arange(1, 2 * orders + 1)

    def clearance(k):
        # Images of harmonic n fall q = n -/+ j steps of k away from true harmonic j (mod length).
        offsets = (q * k) % length
        return int(np.min(np.minimum(offsets, length - offsets)))

    best = next((k for k in candidates if clearance(k) >= guard_bins), max(candidates, key=clearance))
    return best * rate / length


@dataclass
class Segment:
    frequency: float
    level_db: float
    start: int   # first sample of the stretch the measurement reads
    length: int


def stepped_sines(tones, rate, settle_seconds, length):
    """Sines one after another, each held for a settling time and then `length` samples that
    the measurements read. `tones` is a list of (frequency, level in dBFS). Returns the mono
    signal and its Segments."""
    settle = int(round(settle_seconds * rate))
    pieces, segments, position = [], [], 0
    for frequency, level_db in tones:
        n = settle + length
        pieces.append(dbfs(level_db) * np.sin(2 * np.pi * frequency * np.arange(n) / rate))
        segments.append(Segment(frequency, level_db, position + settle, length))
        position += n
    pieces.append(np.zeros(rate // 20))  # a short tail, so the last stretch is nowhere near the end
    return np.concatenate(pieces), segments


def multitone(rate, length, low, high, per_octave, peak_db, periods):
    """A sum of sines on distinct bins of `length`, spaced `per_octave` to an octave from
    `low` to `high`, repeated `periods` times so the last period is a steady state. Schroeder's
    phases keep the crest factor low; the whole is scaled to a peak of `peak_db` dBFS.
    Returns (signal, bins, start of the last period)."""
    wanted = np.geomspace(low, high, int(round(np.log2(high / low) * per_octave)) + 1)
    bins = np.unique(np.round(wanted * length / rate).astype(int))
    phases = -np.pi * np.arange(len(bins)) ** 2 / len(bins)
    t = np.arange(length)
    period = np.sum(np.cos(2 * np.pi * np.outer(bins, t) / length + phases[:, None]), axis=0)
    period *= dbfs(peak_db) / np.max(np.abs(period))
    return np.tile(period, periods), bins, (periods - 1) * length
