"""The measurement maths of the analysis report: pure functions on numpy arrays.

Levels are powers (mean square, so a sine of amplitude A has A**2 / 2) unless a name says dB.
Spectra are one-sided and scaled so that summing the bins of a tone's main lobe gives its power
for any window; a tone is then measured as a band of bins around its centre, which keeps the
result right when a tone sits a little off its bin.
"""

import numpy as np

# A Kaiser window with beta 20 keeps its side lobes below about -190 dB, far under the float
# noise of a render, so a loud fundamental cannot leak into what is counted as aliasing.
# Its main lobe spans about +/-6.5 bins; bands of +/-8 bins hold all of a tone.
KAISER_BETA = 20.0
TONE_HALF_WIDTH = 8


def analysis_window(length):
    return np.kaiser(length, KAISER_BETA)


def power_spectrum(x, window=None):
    """One-sided power per bin; a tone's power is the sum over its main lobe."""
    x = np.asarray(x, dtype=np.float64)
    window = analysis_window(len(x)) if window is None else window
    power = np.abs(np.fft.rfft(x * window)) ** 2 * (2.0 / (len(x) * np.sum(window ** 2)))
    power[0] /= 2.0  # DC and Nyquist have no mirror image in the other half
    if len(x) % 2 == 0:
        power[-1] /= 2.0
    return power


def bin_of(frequency, rate, length):
    return frequency * length / rate


def band_power(power, centre_bin, half_width=TONE_HALF_WIDTH):
    """Power of the bins within half_width of centre_bin (rounded), clipped to the spectrum."""
    centre = int(round(centre_bin))
    lo, hi = max(0, centre - half_width), min(len(power), centre + half_width + 1)
    return float(np.sum(power[lo:hi])) if lo < hi else 0.0


def folded_frequency(frequency, rate):
    """Where a component at `frequency` lands after sampling at `rate` (0 to rate / 2)."""
    f = frequency % rate
    return rate - f if f > rate / 2 else f


def true_harmonic_numbers(fundamental, rate, highest=None):
    """Harmonic numbers 1, 2, ... whose frequency is below Nyquist (up to `highest`)."""
    count = int(np.floor((rate / 2) / fundamental - 1e-9))
    if highest is not None:
        count = min(count, highest)
    return list(range(1, count + 1))


def harmonic_powers(x, rate, fundamental, highest=15, window=None):
    """Powers of harmonics 1..highest of `fundamental` in x; NaN for those above Nyquist."""
    power = power_spectrum(x, window)
    below = set(true_harmonic_numbers(fundamental, rate, highest))
    return np.array([band_power(power, bin_of(n * fundamental, rate, len(x))) if n in below else np.nan
                     for n in range(1, highest + 1)])


def harmonics_db(powers):
    """Harmonics 2.. in dB relative to the fundamental (powers[0]); NaN stays NaN."""
    with np.errstate(divide="ignore"):
        return 10.0 * np.log10(np.asarray(powers[1:]) / powers[0])


def thd_percent(powers):
    """Total harmonic distortion in % of the fundamental: the RMS sum of the harmonics in
    `powers[1:]` that lie below Nyquist, against the fundamental powers[0]."""
    harmonics = np.asarray(powers[1:], dtype=np.float64)
    return 100.0 * float(np.sqrt(np.nansum(harmonics) / powers[0]))


def aliasing(x, rate, fundamental, window=None):
    """The aliasing figure of a steady sine's output: the power of everything that is neither
    DC, the fundamental nor one of its true harmonics below Nyquist, in dB below the
    fundamental. Harmonics above Nyquist fold back to other frequencies, so their images and
    any other non-harmonic product count here. Returns (figure in dB, fundamental power)."""
    power = power_spectrum(x, window)
    length = len(x)
    wanted = np.zeros(len(power), dtype=bool)
    for n in [0] + true_harmonic_numbers(fundamental, rate):
        centre = int(round(bin_of(n * fundamental, rate, length)))
        wanted[max(0, centre - TONE_HALF_WIDTH):centre + TONE_HALF_WIDTH + 1] = True
    fundamental_power = band_power(power, bin_of(fundamental, rate, length))
    rest = float(np.sum(power[~wanted]))
    return 10.0 * np.log10(max(rest, 1e-30) / fundamental_power), fundamental_power


def folded_images(fundamental, rate, highest):
    """(harmonic number, folded frequency) of harmonics 2..highest that lie above Nyquist."""
    return [(n, float(folded_frequency(n * fundamental, rate)))
            for n in range(2, highest + 1) if n * fundamental > rate / 2]


def response_db(dry, wet, bins):
    """Gain in dB of `wet` against `dry` at the given FFT bins. Both must hold one whole period
    of a periodic steady state, so every tone sits on its bin and no window is needed."""
    dry_spectrum = np.fft.rfft(np.asarray(dry, dtype=np.float64))[bins]
    wet_spectrum = np.fft.rfft(np.asarray(wet, dtype=np.float64))[bins]
    return 20.0 * np.log10(np.abs(wet_spectrum) / np.abs(dry_spectrum))


def line_fit(x, y):
    """Least-squares line through the transfer curve y(x): (slope, offset, largest distance of
    a point from the line, in full-scale units)."""
    x = np.asarray(x, dtype=np.float64)
    y = np.asarray(y, dtype=np.float64)
    slope, offset = np.polyfit(x, y, 1)
    return float(slope), float(offset), float(np.max(np.abs(y - (slope * x + offset))))


def loop_area(x, y):
    """Area enclosed by one cycle of the curve (x, y), by the shoelace formula: zero for a
    memoryless curve, the width of the loop a memory such as hysteresis draws otherwise."""
    x = np.asarray(x, dtype=np.float64)
    y = np.asarray(y, dtype=np.float64)
    return float(0.5 * abs(np.dot(x, np.roll(y, -1)) - np.dot(y, np.roll(x, -1))))
