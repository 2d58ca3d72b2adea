"""Aged, cream-coloured paper texture for the editor background.

Everything stays light and low in contrast: dark-brown text and the buttons sit on top.
"""
import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from noise import fractal_noise, gaussian_blur

CREAM = np.array([244, 236, 216], dtype=np.float32) / 255
# Old paper yellows and browns: darkening takes away blue first, red last.
AGEING_TINT = np.array([0.55, 0.72, 1.0], dtype=np.float32)
FOXING_BROWN = np.array([0.62, 0.45, 0.28], dtype=np.float32)


def mottling(width, height, seed):
    """Large soft clouds plus finer pulp unevenness, centred on 0."""
    yy, xx = np.mgrid[0:height, 0:width].astype(np.float32)
    clouds = fractal_noise(xx / 170, yy / 170, seed, octaves=5) - 0.5
    pulp = fractal_noise(xx / 18, yy / 18, seed + 7, octaves=3) - 0.5
    return 0.9 * clouds + 0.35 * pulp


def fibres(width, height, seed, count=2600):
    """Short wavy fibres, some darker and some lighter than the sheet, centred on 0."""
    rng = np.random.default_rng(seed)
    scale = 2  # drawn at double size so the thin strokes are anti-aliased
    layer = Image.new("L", (width * scale, height * scale), 128)
    draw = ImageDraw.Draw(layer)
    for _ in range(count):
        x, y = rng.uniform(0, width * scale), rng.uniform(0, height * scale)
        angle = rng.uniform(0, np.pi)
        length = rng.uniform(12, 70) * scale
        bend = rng.normal(0, 0.6)
        tone = int(128 + rng.choice([-1, 1], p=[0.6, 0.4]) * rng.uniform(12, 40))
        t = np.linspace(0, 1, 12)
        heading = angle + bend * (t - 0.5)
        xs = x + np.cumsum(np.cos(heading)) * length / len(t)
        ys = y + np.cumsum(np.sin(heading)) * length / len(t)
        draw.line(list(zip(xs, ys)), fill=tone, width=2)
    layer = layer.filter(ImageFilter.GaussianBlur(0.6)).resize((width, height), Image.BOX)
    return (np.asarray(layer, dtype=np.float32) - 128) / 128


def edge_distance(width, height):
    """Distance in pixels to the nearest sheet edge."""
    yy, xx = np.mgrid[0:height, 0:width].astype(np.float32)
    return np.minimum(np.minimum(xx, width - 1 - xx), np.minimum(yy, height - 1 - yy))


def edge_toning(width, height, seed):
    """0..1 browning that creeps in irregularly from the edges."""
    yy, xx = np.mgrid[0:height, 0:width].astype(np.float32)
    ragged = fractal_noise(xx / 60, yy / 60, seed, octaves=4)
    depth = 26 + 40 * ragged
    return np.exp(-edge_distance(width, height) / depth)


def foxing(width, height, seed, count=70):
    """0..1 map of small rust-brown spots, denser towards the edges."""
    rng = np.random.default_rng(seed)
    layer = Image.new("L", (width, height), 0)
    draw = ImageDraw.Draw(layer)
    placed = 0
    while placed < count:
        x, y = rng.uniform(0, width), rng.uniform(0, height)
        near_edge = np.exp(-min(x, width - x, y, height - y) / 45)
        if rng.random() > 0.04 + 0.96 * near_edge:
            continue
        placed += 1
        radius = rng.gamma(1.4, 1.6) + 0.5
        strength = int(rng.uniform(50, 160))
        # A spot is a little cluster of blots, which reads as mould rather than as a dot.
        for _ in range(rng.integers(1, 5)):
            ox, oy = rng.normal(0, radius * 0.6, 2)
            rx, ry = radius * rng.uniform(0.5, 1.1, 2)
            draw.ellipse([x + ox - rx, y + oy - ry, x + ox + rx, y + oy + ry], fill=strength)
    spots = np.asarray(layer, dtype=np.float32) / 255
    halo = gaussian_blur(spots, 5.0)
    return np.clip(0.4 * gaussian_blur(spots, 1.2) + 1.2 * halo, 0, 1)


def make_paper(width, height, seed):
    """Compose the sheet: cream base, mottling, fibres, edge toning, foxing and fine grain."""
    rng = np.random.default_rng(seed)
    darkening = (
        0.055 * mottling(width, height, seed)
        + 0.12 * fibres(width, height, seed + 1)
        + 0.110 * edge_toning(width, height, seed + 2)
        + 0.013 * rng.normal(0, 1, (height, width)).astype(np.float32)
    )
    rgb = CREAM[None, None, :] * (1 - darkening[..., None] * AGEING_TINT[None, None, :])
    spots = 0.26 * foxing(width, height, seed + 3)[..., None]
    rgb = rgb * (1 - spots) + rgb * FOXING_BROWN[None, None, :] * spots
    return Image.fromarray(np.clip(rgb * 255 + 0.5, 0, 255).astype(np.uint8), "RGB")
