"""Species-like skin patterns, one per saturation model.

Each skin maps body coordinates to a flat watercolour tint:
  u  - arc length from the tail tip, in body radii
  a  - angle around the body: 0 on the spine, +-pi/2 on the flanks, +-pi on the belly
  hd - distance from the snout tip, in body radii (the head is hd < ~2.6)
and returns (rgb of shape (n, 3) in 0..1, extra ink in 0..1 for drawn pattern edges).
"""
import numpy as np

from noise import value_noise

# Size of one body scale: along the body in radii, and around it in radians.
SCALE_LENGTH = 0.34
SCALE_ANGLE = 0.3


def rgb(hex_colour):
    value = int(hex_colour.lstrip("#"), 16)
    return np.array([(value >> 16) & 255, (value >> 8) & 255, value & 255], dtype=np.float32) / 255


def smoothstep(edge0, edge1, x):
    t = np.clip((x - edge0) / (edge1 - edge0), 0, 1)
    return t * t * (3 - 2 * t)


def paint(base, colour, amount):
    """Lay a tint over base where amount is 1 (amount may be an array)."""
    amount = np.asarray(amount, dtype=np.float32)[..., None]
    return base * (1 - amount) + colour[None, :] * amount


def cell_random(i, j, seed):
    """A repeatable pseudo-random number in [0, 1) for each integer cell (i, j)."""
    x = np.sin(i * 12.9898 + j * 78.233 + seed * 37.719) * 43758.5453
    return x - np.floor(x)


def scale_dots(u, a, seed, chance, size=0.3):
    """Round dots on a random share of the scales, e.g. dark scale tips."""
    rows = u / SCALE_LENGTH + a / SCALE_ANGLE
    cols = u / SCALE_LENGTH - a / SCALE_ANGLE
    offset = np.hypot(rows - np.floor(rows) - 0.5, cols - np.floor(cols) - 0.5)
    chosen = cell_random(np.floor(rows), np.floor(cols), seed) < chance
    return chosen * (1 - smoothstep(size - 0.06, size + 0.06, offset))


def wobble(u, a, seed, scale=1.0):
    """Hand-painted irregularity, roughly -0.5..0.5, wrapping around the body."""
    return value_noise(u * scale, (a / (2 * np.pi) + 0.5) * 8, seed, period_y=8) - 0.5


def belly_mask(a):
    return smoothstep(1.72, 1.98, np.abs(a))


def band(x, lo, hi, soft=0.04):
    """1 inside [lo, hi], with soft edges, like a wet brush stroke."""
    return smoothstep(lo - soft, lo + soft, x) * (1 - smoothstep(hi - soft, hi + soft, x))


def pattern_edge_ink(field, level, width=0.035):
    """A fine ink line along the contour field == level."""
    return np.clip(1 - np.abs(field - level) / width, 0, 1)


def diamondback(u, a, hd, seed):
    """Khaki body with pale-rimmed umber diamonds, lateral blotches and a ringed tail."""
    base, rim, border, centre = rgb("#c7b07a"), rgb("#f3ead2"), rgb("#5a4030"), rgb("#9d7d54")
    belly, ring_dark = rgb("#efe4c4"), rgb("#3b2e26")
    period = 2.5
    cell = (u / period + 0.06 * wobble(u, a, seed)) % 1 - 0.5
    d = np.abs(cell) * period / 1.25 + np.abs(a) / 1.25 + 0.08 * wobble(u * 2, a, seed + 1)
    colour = np.broadcast_to(base, (len(u), 3)).copy()
    colour = paint(colour, rim, 1 - smoothstep(0.95, 1.0, d))
    colour = paint(colour, border, 1 - smoothstep(0.80, 0.85, d))
    colour = paint(colour, centre, 1 - smoothstep(0.56, 0.62, d))
    side_cell = ((u / period) % 1 - 0.5) * period
    side = np.hypot(side_cell / 0.55, (np.abs(a) - 1.45) / 0.32)
    colour = paint(colour, border, 0.75 * (1 - smoothstep(0.85, 1.0, side)))
    ink = pattern_edge_ink(d, 0.84) * 0.5
    # The tail ends in bold dark and pale rings.
    rings = band((u % 1.0), 0.0, 0.45) * (1 - smoothstep(4.5, 5.0, u))
    colour = paint(colour, ring_dark, rings * 0.9)
    colour = paint(colour, rim, (1 - rings) * (1 - smoothstep(4.5, 5.0, u)) * 0.6)
    colour = paint(colour, belly, belly_mask(a))
    # Head: plain crown, dark stripe running back from the eye, pale lips.
    on_head = 1 - smoothstep(2.6, 3.0, hd)
    colour = paint(colour, base * 0.92, on_head * (1 - smoothstep(0.9, 1.1, np.abs(a))))
    stripe = band(np.abs(a) - 0.22 * np.clip(hd - 0.9, 0, 3), 0.95, 1.3) * band(hd, 0.9, 3.2)
    colour = paint(colour, border, on_head * stripe)
    colour = paint(colour, rim, on_head * smoothstep(1.45, 1.65, np.abs(a)) * (1 - belly_mask(a)))
    return colour, ink * (1 - on_head)


def coral(u, a, hd, seed):
    """Red, yellow and black rings all round the body, the red scales tipped with black."""
    red, yellow, black = rgb("#cf5d40"), rgb("#f3dc8c"), rgb("#332925")
    period = 3.0
    x = ((u / period + 0.025 * np.sin(2 * a) + 0.03 * wobble(u, a, seed)) % 1) * period
    colour = np.broadcast_to(red, (len(u), 3)).copy()
    colour = paint(colour, yellow, band(x, 1.55, 1.82, 0.03) + band(x, 2.72, 3.05, 0.03))
    colour = paint(colour, black, band(x, 1.82, 2.72, 0.03))
    in_red = 1 - smoothstep(1.45, 1.6, x)
    colour = paint(colour, black, 0.65 * in_red * scale_dots(u, a, seed, 0.3, 0.2))
    colour = paint(colour, yellow * 0.98 + 0.02, 0.3 * belly_mask(a))
    # Black snout, yellow collar, black nape.
    colour = paint(colour, black, 1 - smoothstep(1.0, 1.1, hd))
    colour = paint(colour, yellow, band(hd, 1.1, 1.85, 0.04))
    colour = paint(colour, black, band(hd, 1.85, 2.9, 0.04))
    ink = pattern_edge_ink(x, 1.82, 0.03) * 0.4 + pattern_edge_ink(x, 2.72, 0.03) * 0.4
    return colour, ink


def emerald(u, a, hd, seed):
    """Leaf-green back darkening to the spine, jagged white saddles, yellow belly."""
    dark, green, flank = rgb("#5a8a50"), rgb("#82b06c"), rgb("#c2d184")
    white, belly = rgb("#f6f3dc"), rgb("#f0e39a")
    abs_a = np.abs(a)
    colour = paint(np.broadcast_to(dark, (len(u), 3)).copy(), green, smoothstep(0.2, 1.0, abs_a))
    colour = paint(colour, flank, smoothstep(1.15, 1.7, abs_a))
    period = 2.3
    jag = 0.22 * np.abs(((abs_a * 2.4) % 2) - 1) + 0.12 * wobble(u * 2, a, seed)
    cell = ((u + jag) / period % 1 - 0.5) * period
    width = 0.14 + 0.06 * wobble(u, a, seed + 2)
    reach = 0.85 + 0.3 * (cell_random(np.floor(u / period), 0, seed) - 0.5)
    saddle = (1 - smoothstep(width, width + 0.05, np.abs(cell))) * (1 - smoothstep(reach, reach + 0.08, abs_a))
    spine = (1 - smoothstep(0.06, 0.1, abs_a)) * (cell_random(np.floor(u / 0.9), 1, seed) > 0.55)
    flecks = scale_dots(u, a, seed, 0.035, 0.32) * band(abs_a, 0.9, 1.6)
    marks = np.clip(saddle + spine + flecks, 0, 1)
    colour = paint(colour, white, marks * smoothstep(2.3, 2.8, hd))
    colour = paint(colour, belly, belly_mask(a))
    on_head = 1 - smoothstep(2.4, 2.9, hd)
    colour = paint(colour, white * 0.6 + belly * 0.4, on_head * smoothstep(1.4, 1.6, abs_a))
    ink = pattern_edge_ink(saddle, 0.5, 0.25) * 0.35 * (1 - on_head)
    return colour, ink


def carpet(u, a, hd, seed):
    """Ochre ground with black-edged olive blotches alternating either side of the spine."""
    ground, blotch, edge, halo = rgb("#dcb872"), rgb("#7f6a3c"), rgb("#34261a"), rgb("#f2dfab")
    belly, crown = rgb("#f0e3b4"), rgb("#8d7746")
    period = 1.8
    k0 = np.floor(u / period)
    nearest = np.full(len(u), 9.0, dtype=np.float32)
    for dk in (-1, 0, 1):
        k = k0 + dk
        side = np.where(k % 2 == 0, 1.0, -1.0)
        centre_u = (k + 0.5 + 0.3 * (cell_random(k, 2, seed) - 0.5)) * period
        centre_a = side * (0.5 + 0.25 * cell_random(k, 3, seed))
        size = 0.85 + 0.3 * cell_random(k, 4, seed)
        d = np.hypot((u - centre_u) / (0.8 * size), (a - centre_a) / (0.8 * size))
        nearest = np.minimum(nearest, d)
    # Ragged, hand-drawn outlines; neighbouring blotches sometimes run together.
    nearest = nearest + 0.3 * wobble(u * 2.5, a * 1.5, seed) + 0.12 * wobble(u * 6, a * 3, seed + 1)
    lateral = np.hypot(((u / period + 0.5) % 1 - 0.5) * period / 0.45, (np.abs(a) - 1.4) / 0.22)
    colour = np.broadcast_to(ground, (len(u), 3)).copy()
    colour = paint(colour, halo, 1 - smoothstep(0.98, 1.08, nearest))
    colour = paint(colour, edge, 1 - smoothstep(0.86, 0.92, nearest))
    colour = paint(colour, blotch, 1 - smoothstep(0.70, 0.76, nearest))
    colour = paint(colour, ground, 0.7 * (1 - smoothstep(0.26, 0.34, nearest)))
    colour = paint(colour, edge, 0.85 * (1 - smoothstep(0.85, 1.0, lateral)))
    colour = paint(colour, belly, belly_mask(a))
    on_head = 1 - smoothstep(2.5, 2.9, hd)
    colour = paint(colour, crown, on_head * (1 - smoothstep(1.0, 1.2, np.abs(a))))
    streak = band(np.abs(a) - 0.2 * np.clip(hd - 1.0, 0, 3), 1.05, 1.35) * band(hd, 1.0, 3.0)
    colour = paint(colour, edge, on_head * streak)
    colour = paint(colour, halo, on_head * smoothstep(1.5, 1.7, np.abs(a)))
    ink = pattern_edge_ink(nearest, 0.9, 0.05) * 0.45 * (1 - on_head)
    return colour, ink
