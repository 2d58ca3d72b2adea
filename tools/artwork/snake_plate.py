"""Compose one coloured plate: engraved ground shadow, the coiled body, then head details."""
from dataclasses import dataclass, field
from typing import Callable

import numpy as np
from PIL import Image, ImageDraw

from noise import gaussian_blur, value_noise
from snake_geometry import Body, Camera
from snake_render import (
    HATCH_SPACING, INK, SHADOW_TINT, SS, Projection, Surface, combine_ink, crevice_shade,
    engraved_lines, engraving, lighting, rasterise, shadow_centres,
)

EYE_RADIUS = 0.22  # body radii
SHADOW_SOFTNESS = 0.3  # blur of the ground shadow, body radii
EYE_FROM_SNOUT = 0.95
TONGUE_RED = np.array([0.78, 0.20, 0.16], dtype=np.float32)
EYE_SHINE = np.array([0.98, 0.97, 0.92], dtype=np.float32)


@dataclass
class Plate:
    filename: str
    size: tuple
    pose: Callable
    skin: Callable
    elevation: float
    iris: tuple
    pupil: str = "slit"
    tongue: bool = False
    seed: int = 1
    body_args: dict = field(default_factory=dict)


class Canvas:
    """Premultiplied RGBA float layers at render size."""

    def __init__(self, width, height):
        self.rgb = np.zeros((height, width, 3), dtype=np.float32)
        self.alpha = np.zeros((height, width), dtype=np.float32)

    def paint(self, coverage, colour):
        """Lay colour over the canvas with per-pixel coverage (colour may vary per pixel)."""
        c = np.clip(coverage, 0, 1)[..., None]
        colour = np.asarray(colour, dtype=np.float32)
        self.rgb = self.rgb * (1 - c) + colour * c
        self.alpha = self.alpha * (1 - c[..., 0]) + c[..., 0]

    def downsample(self):
        """Box-filter down by SS and un-premultiply into an 8-bit RGBA image."""
        h, w = self.alpha.shape
        rgb = self.rgb.reshape(h // SS, SS, w // SS, SS, 3).mean(axis=(1, 3))
        alpha = self.alpha.reshape(h // SS, SS, w // SS, SS).mean(axis=(1, 3))
        # Fully clear pixels are stored white, so viewers that ignore alpha still see a light ground.
        straight = np.where(alpha[..., None] > 1e-4, rgb / np.maximum(alpha[..., None], 1e-4), 1.0)
        out = np.dstack([straight, alpha])
        return Image.fromarray(np.clip(out * 255 + 0.5, 0, 255).astype(np.uint8), "RGBA")


def ground_shadow(body, projection, canvas):
    """A soft wash plus horizontal engraved lines where the body's shadow falls."""
    gx, gy, _ = projection.project(shadow_centres(body.points))
    rx = body.radius * projection.scale * 1.05
    ry = rx * np.sin(projection.camera.elevation)
    layer = Image.new("L", (canvas.alpha.shape[1], canvas.alpha.shape[0]), 0)
    draw = ImageDraw.Draw(layer)
    for x, y, a, b in zip(gx, gy, rx, ry):
        draw.ellipse([x - a, y - b, x + a, y + b], fill=255)
    sharp = np.asarray(layer, dtype=np.float32) / 255
    density = np.clip(gaussian_blur(sharp, SHADOW_SOFTNESS * projection.scale), 0, 1)
    h, w = density.shape
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    # Slightly wavering rows, as a burin would leave them.
    rows = (yy + 0.8 * SS * np.sin(xx / (23 * SS))) / (HATCH_SPACING * 1.1)
    lines = engraved_lines(rows, np.full_like(rows, 1 / (HATCH_SPACING * 1.1)), HATCH_SPACING * 0.75 * density ** 1.2)
    canvas.paint(0.22 * density, SHADOW_TINT)
    canvas.paint(0.85 * lines * (density > 0.04), INK)


def watercolour(colour, darkness, highlight, surface):
    """Flat tint, deepened in shade, left as bare paper in the highlight, with some granulation."""
    grain = value_noise(surface.xs / (7.0 * SS), surface.ys / (7.0 * SS), 5) - 0.5
    colour = colour * (1 - 0.30 * darkness[:, None]) * (1 + 0.10 * grain[:, None])
    return colour + (1 - colour) * (0.85 * highlight[:, None])


def paint_body(plate, body, projection, canvas):
    xs, ys, depths = projection.project(body.points)
    zbuf, index = rasterise(xs, ys, depths, body.radius * projection.scale, canvas.alpha.shape)
    surface = Surface(body, projection, zbuf, index)
    tone, highlight = lighting(surface, projection.camera)
    crevice = crevice_shade(surface, 0.9 * projection.scale)
    *ink_layers, darkness = engraving(surface, tone, highlight, crevice, projection.scale)
    colour, pattern_ink = plate.skin(surface.u, surface.a, surface.hd, plate.seed)
    colour = watercolour(colour, darkness, highlight, surface)
    ink = combine_ink(*ink_layers, pattern_ink)
    body_rgb = colour * (1 - ink[:, None]) + INK * ink[:, None]
    coverage = np.clip(surface.edge_px + 0.5, 0, 1)
    full_cov = surface.to_image(coverage, 0)
    full_rgb = np.zeros(canvas.rgb.shape, dtype=np.float32)
    full_rgb[surface.ys, surface.xs] = body_rgb
    canvas.paint(full_cov, full_rgb)
    return zbuf


class HeadPainter:
    """Eye, mouth, nostril and tongue, placed on the body surface and hidden when occluded."""

    def __init__(self, body, projection, zbuf, canvas):
        self.body, self.projection, self.zbuf, self.canvas = body, projection, zbuf, canvas
        self.camera = projection.camera
        self.unit = projection.scale

    def frame_at(self, from_snout):
        i = min(np.searchsorted(self.body.s, self.body.length - from_snout), len(self.body.s) - 1)
        b = self.body
        return b.points[i], b.tangent[i], b.dorsal[i], b.side[i], b.radius[i]

    def surface_point(self, from_snout, side, up, forward=0.0):
        """A point on the head surface, given by side/up/forward mix of its frame."""
        centre, t, d, s, r = self.frame_at(from_snout)
        direction = side * s + up * d + forward * t
        direction /= np.linalg.norm(direction)
        return centre + r * direction, direction

    def visible(self, point, slack=0.06):
        x, y, z = self.projection.project(point)
        xi, yi = int(x[0]), int(y[0])
        h, w = self.zbuf.shape
        if not (0 <= xi < w and 0 <= yi < h):
            return False
        return z[0] >= self.zbuf[yi, xi] - slack * self.unit

    def facing(self, direction):
        return self.camera.to_camera(direction[None, :])[0][2]

    def stroke(self, points, width, colour):
        layer = Image.new("L", self.zbuf.shape[::-1], 0)
        draw = ImageDraw.Draw(layer)
        x, y, _ = self.projection.project(np.asarray(points))
        draw.line(list(zip(x, y)), fill=255, width=max(int(round(width)), 1), joint="curve")
        self.canvas.paint(np.asarray(layer, dtype=np.float32) / 255, colour)

    def mouth(self, side):
        """The jaw line from the snout back past the eye, drawn only where it can be seen."""
        run = []
        for hd in np.linspace(0.12, 1.9, 24):
            point, direction = self.surface_point(hd, side, -0.15 - 0.22 * (hd / 1.9) ** 2)
            if self.facing(direction) > 0.02 and self.visible(point):
                run.append(point)
            elif len(run) > 1:
                self.stroke(run, 0.045 * self.unit, INK)
                run = []
            else:
                run = []
        if len(run) > 1:
            self.stroke(run, 0.045 * self.unit, INK)

    def nostril(self, side):
        point, direction = self.surface_point(0.3, side * 0.55, 0.55, 0.5)
        if self.facing(direction) > 0.05 and self.visible(point):
            self.disc(point, 0.055 * self.unit, INK)

    def disc(self, point, radius_px, colour):
        x, y, _ = self.projection.project(point)
        layer = Image.new("L", self.zbuf.shape[::-1], 0)
        ImageDraw.Draw(layer).ellipse(
            [x[0] - radius_px, y[0] - radius_px, x[0] + radius_px, y[0] + radius_px], fill=255)
        self.canvas.paint(np.asarray(layer, dtype=np.float32) / 255, colour)

    def eye(self, side, iris, pupil):
        """A round eye lying on the head surface: ink rim and brow, tinted iris, pupil, shine."""
        point, normal = self.surface_point(EYE_FROM_SNOUT, side * 0.8, 0.55, 0.12)
        if self.facing(normal) < 0.1 or not self.visible(point):
            return
        _, t, d, _, _ = self.frame_at(EYE_FROM_SNOUT)
        up = d - normal * (d @ normal)
        up /= np.linalg.norm(up)
        across = np.cross(normal, up)
        # Screen images of the eye's own up/across axes; invert to map pixels back onto the eye.
        to_screen = np.array([[v @ self.camera.right, -(v @ self.camera.up)] for v in (up, across)]).T * self.unit
        to_eye = np.linalg.inv(to_screen)
        cx, cy, _ = self.projection.project(point)
        reach = int(2 * EYE_RADIUS * self.unit) + 3
        x0, y0 = int(cx[0]) - reach, int(cy[0]) - reach
        yy, xx = np.mgrid[y0:y0 + 2 * reach, x0:x0 + 2 * reach].astype(np.float32)
        offsets = np.stack([xx + 0.5 - cx[0], yy + 0.5 - cy[0]], axis=-1)
        local = offsets @ to_eye.T / EYE_RADIUS  # (up, across) in eye radii
        dist = np.hypot(local[..., 0], local[..., 1])
        px = 1 / (EYE_RADIUS * self.unit)  # one pixel in eye radii
        soft = lambda edge, x: np.clip((edge - x) / (1.5 * px) + 0.5, 0, 1)

        patch = Canvas(2 * reach, 2 * reach)
        brow = soft(1.35, dist) * (local[..., 0] > 0.1) * np.clip(local[..., 0] * 2, 0, 1)
        patch.paint(np.maximum(soft(1.18, dist), brow), INK)
        shade = 0.75 + 0.3 * (1 - dist) - 0.25 * np.clip(local[..., 0], 0, 1)
        patch.paint(soft(0.95, dist), np.asarray(iris, dtype=np.float32) * shade[..., None])
        if pupil == "slit":
            width = 0.2 * np.sqrt(np.clip(1 - (local[..., 0] / 0.9) ** 2, 0, 1))
            patch.paint(soft(width, np.abs(local[..., 1])) * soft(0.9, np.abs(local[..., 0])), INK)
        else:
            patch.paint(soft(0.46, dist), INK)
        shine = np.hypot(local[..., 0] - 0.38, local[..., 1] + 0.3 * side)
        patch.paint(soft(0.16, shine) * soft(0.9, dist), EYE_SHINE)
        self.paste(patch, x0, y0)

    def paste(self, patch, x0, y0):
        h, w = patch.alpha.shape
        region = (slice(y0, y0 + h), slice(x0, x0 + w))
        a = patch.alpha[..., None]
        self.canvas.rgb[region] = self.canvas.rgb[region] * (1 - a) + patch.rgb
        self.canvas.alpha[region] = self.canvas.alpha[region] * (1 - a[..., 0]) + a[..., 0]

    def tongue(self):
        """A forked tongue flicking forward and slightly down from the snout."""
        centre, t, d, s, r = self.frame_at(0.0)
        start = centre + t * r * 0.6 - d * 0.2 * r
        stem = [start + t * k * 1.1 - d * 0.25 * k ** 2 for k in np.linspace(0, 1, 8)]
        fork_base = stem[-1]
        heading = t - 0.25 * d
        heading /= np.linalg.norm(heading)
        prongs = [[fork_base + (heading + side * 0.45 * s) * k * 0.5 for k in np.linspace(0, 1, 5)]
                  for side in (-1, 1)]
        for colour, width in ((INK, 0.1), (TONGUE_RED, 0.055)):
            for path in [stem] + prongs:
                self.stroke(path, width * self.unit, colour)


def tongue_extent(body):
    """World points the tongue can reach, so the plate is framed to include it."""
    return body.points[-1] + body.tangent[-1] * 2.2


def render_plate(plate):
    body = Body(plate.pose(), **plate.body_args)
    camera = Camera(plate.elevation)
    extent = [body.points, shadow_centres(body.points)]
    # The shadow is blurred by SHADOW_SOFTNESS, so leave three sigmas of room for it.
    radii = [body.radius * 1.1, body.radius * 1.1 + 3 * SHADOW_SOFTNESS]
    if plate.tongue:
        extent.append(tongue_extent(body)[None, :])
        radii.append(np.array([0.2]))
    projection = Projection(camera, np.vstack(extent), np.concatenate(radii), plate.size)
    canvas = Canvas(plate.size[0] * SS, plate.size[1] * SS)
    ground_shadow(body, projection, canvas)
    zbuf = paint_body(plate, body, projection, canvas)
    head = HeadPainter(body, projection, zbuf, canvas)
    for side in (-1, 1):
        head.mouth(side)
        head.nostril(side)
        head.eye(side, plate.iris, plate.pupil)
    if plate.tongue:
        head.tongue()
    return canvas.downsample()
