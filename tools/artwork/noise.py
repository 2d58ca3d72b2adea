"""Deterministic smooth value noise shared by the paper and the snake skins."""
import numpy as np

_TABLE_SIZE = 256


def _table(seed):
    return np.random.default_rng(seed).random((_TABLE_SIZE, _TABLE_SIZE), dtype=np.float32)


def value_noise(x, y, seed, period_y=None):
    """Smooth noise in [0, 1] sampled at float coordinates x, y.

    period_y makes the noise wrap in y (needed for angles around the body);
    it must be a whole number of lattice cells.
    """
    table = _table(seed)
    x = np.asarray(x, dtype=np.float32)
    y = np.asarray(y, dtype=np.float32)
    x0 = np.floor(x)
    y0 = np.floor(y)
    fx = x - x0
    fy = y - y0
    # Smoothstep weights hide the lattice.
    wx = fx * fx * (3 - 2 * fx)
    wy = fy * fy * (3 - 2 * fy)
    ix0 = x0.astype(np.int64) % _TABLE_SIZE
    ix1 = (ix0 + 1) % _TABLE_SIZE
    iy0 = y0.astype(np.int64)
    iy1 = iy0 + 1
    if period_y:
        iy0 %= period_y
        iy1 %= period_y
    iy0 %= _TABLE_SIZE
    iy1 %= _TABLE_SIZE
    top = table[iy0, ix0] * (1 - wx) + table[iy0, ix1] * wx
    bottom = table[iy1, ix0] * (1 - wx) + table[iy1, ix1] * wx
    return top * (1 - wy) + bottom * wy


def fractal_noise(x, y, seed, octaves=4, period_y=None):
    """Sum of octaves of value_noise, normalised back to [0, 1]."""
    total = np.zeros(np.broadcast(np.asarray(x), np.asarray(y)).shape, dtype=np.float32)
    amplitude, frequency, norm = 1.0, 1.0, 0.0
    for octave in range(octaves):
        period = period_y * int(frequency) if period_y else None
        total += amplitude * value_noise(x * frequency, y * frequency, seed + 101 * octave, period)
        norm += amplitude
        amplitude *= 0.5
        frequency *= 2.0
    return total / norm


def gaussian_blur(image, sigma):
    """Gaussian blur of a 2-D float array via FFT, with edge padding so borders do not wrap."""
    pad = int(3 * sigma) + 1
    padded = np.pad(image, pad, mode="edge")
    h, w = padded.shape
    fy = np.fft.fftfreq(h)[:, None]
    fx = np.fft.rfftfreq(w)[None, :]
    kernel = np.exp(-2 * (np.pi * sigma) ** 2 * (fx * fx + fy * fy))
    blurred = np.fft.irfft2(np.fft.rfft2(padded) * kernel, s=(h, w))
    return blurred[pad:-pad, pad:-pad].astype(np.float32)
