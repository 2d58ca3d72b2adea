"""Render a snake body as a hand-coloured engraving: watercolour tints under fine ink.

The body is the envelope of spheres swept along the centre line. Each sphere is stamped
into a depth buffer, so wherever the coil passes over itself the nearer part wins,
exactly as drawing back to front would, but per pixel. Everything is drawn at SS times
the output size and box-filtered down, which anti-aliases the ink.
"""
import numpy as np
from PIL import Image

from noise import gaussian_blur, value_noise
from snake_skins import SCALE_ANGLE, SCALE_LENGTH

SS = 3
INK = np.array([0.17, 0.12, 0.09], dtype=np.float32)
SHADOW_TINT = np.array([0.50, 0.42, 0.33], dtype=np.float32)
# Light from the upper left and in front, as for a specimen drawn at a window.
LIGHT_WORLD = np.array([-0.6, 0.55, 0.9]) / np.linalg.norm([-0.6, 0.55, 0.9])
# Ground shadows are kept short and compact (a hint, not a long evening shadow): the
# offset on the ground per unit of height above it.
SHADOW_SLANT = np.array([0.35, -0.22])
HATCH_SPACING = 2.4 * SS  # pixels between engraved lines, at render size


class Projection:
    """Maps world points to render pixels, scaled so the whole plate fits the canvas."""

    def __init__(self, camera, extent_points, extent_radii, size, margin=0.05):
        self.camera = camera
        cam = camera.to_camera(extent_points)
        lo = np.min(cam[:, :2] - extent_radii[:, None], axis=0)
        hi = np.max(cam[:, :2] + extent_radii[:, None], axis=0)
        self.width, self.height = size[0] * SS, size[1] * SS
        usable = np.array([self.width, self.height]) * (1 - 2 * margin)
        self.scale = float(np.min(usable / (hi - lo)))
        centre = (lo + hi) / 2
        self.offset = np.array([self.width / 2, self.height / 2]) - centre * [1, -1] * self.scale

    def project(self, points):
        """Pixel x, pixel y (down) and depth towards the viewer in pixels."""
        cam = self.camera.to_camera(np.atleast_2d(points))
        x = cam[:, 0] * self.scale + self.offset[0]
        y = -cam[:, 1] * self.scale + self.offset[1]
        return x, y, cam[:, 2] * self.scale


def shadow_centres(points):
    """Where each centre-line point's shadow lands on the ground."""
    ground = points.copy()
    ground[:, :2] += points[:, 2:3] * SHADOW_SLANT[None, :]
    ground[:, 2] = 0
    return ground


def rasterise(xs, ys, depths, radii, shape):
    """Depth-buffer the swept spheres; returns the nearest surface depth and sample index."""
    height, width = shape
    zbuf = np.full(shape, -np.inf, dtype=np.float32)
    index = np.full(shape, -1, dtype=np.int32)
    for i, (cx, cy, cz, r) in enumerate(zip(xs, ys, depths, radii)):
        x0, x1 = max(int(cx - r), 0), min(int(cx + r) + 2, width)
        y0, y1 = max(int(cy - r), 0), min(int(cy + r) + 2, height)
        if x0 >= x1 or y0 >= y1:
            continue
        dx = np.arange(x0, x1, dtype=np.float32) + 0.5 - cx
        dy = np.arange(y0, y1, dtype=np.float32)[:, None] + 0.5 - cy
        q = r * r - dx * dx - dy * dy
        z = np.where(q > 0, cz + np.sqrt(np.maximum(q, 0)), -np.inf)
        zs, ids = zbuf[y0:y1, x0:x1], index[y0:y1, x0:x1]
        nearer = z > zs
        zs[nearer] = z[nearer]
        ids[nearer] = i
    return zbuf, index


class Surface:
    """Per-pixel body coordinates and normals for the covered pixels."""

    def __init__(self, body, projection, zbuf, index):
        self.mask = index >= 0
        self.ys, self.xs = np.nonzero(self.mask)
        i = index[self.ys, self.xs]
        cx, cy, _ = projection.project(body.points)
        r_px = body.radius * projection.scale
        dx = (self.xs + 0.5 - cx[i]) / r_px[i]
        dy = (self.ys + 0.5 - cy[i]) / r_px[i]
        nz = np.sqrt(np.clip(1 - dx * dx - dy * dy, 0, 1))
        self.normal = np.column_stack([dx, -dy, nz]).astype(np.float32)
        cam = projection.camera
        t = cam.to_camera(body.tangent)[i]
        u = cam.to_camera(body.dorsal)[i]
        b = cam.to_camera(body.side)[i]
        along = np.sum(self.normal * t, axis=1)
        # Arc length refined by where on the sphere the pixel lies, so patterns are not stepped.
        self.u = body.s[i] + body.radius[i] * along
        across = self.normal - along[:, None] * t
        self.a = np.arctan2(np.sum(across * b, axis=1), np.sum(across * u, axis=1))
        self.hd = body.length - self.u
        # Distance in pixels to this sphere's silhouette: drives outline width and coverage.
        self.edge_px = r_px[i] * (1 - np.hypot(dx, dy))
        self.depth = zbuf[self.ys, self.xs]
        self.shape = index.shape

    def to_image(self, values, fill=np.nan):
        image = np.full(self.shape, fill, dtype=np.float32)
        image[self.ys, self.xs] = values
        return image


def gradient_magnitude(image, period=None):
    """Pixel-space gradient length, taking the gentler one-sided difference so that
    jumps where one coil passes in front of another do not count."""
    def axis_slope(axis):
        d = np.diff(image, axis=axis)
        if period:
            d = (d + period / 2) % period - period / 2
        d = np.abs(d)
        pad = [(0, 0), (0, 0)]
        pad[axis] = (1, 0)
        before = np.pad(d, pad, constant_values=np.nan)
        pad[axis] = (0, 1)
        after = np.pad(d, pad, constant_values=np.nan)
        return np.nan_to_num(np.fmin(before, after))
    return np.maximum(np.hypot(axis_slope(0), axis_slope(1)), 1e-4)


def engraved_lines(param, slope, width_px):
    """Coverage of lines drawn at every integer value of param, width_px wide on screen.

    Where lines crowd closer than a few pixels they would alias, so they fade into the
    flat tone they would average to.
    """
    spacing = 1 / slope
    distance = np.abs(param - np.round(param)) * spacing
    sharp = np.clip(width_px / 2 - distance + 0.5, 0, 1)
    average = np.clip(width_px / spacing, 0, 1)
    crowded = np.clip((2.5 * SS - spacing) / (1.2 * SS), 0, 1)
    return sharp * (1 - crowded) + average * crowded


def lighting(surface, camera):
    """Diffuse tone 0..1 (wrapped, so shadows are not too abrupt) and a glossy highlight."""
    light = camera.to_camera(LIGHT_WORLD[None, :])[0]
    n_dot_l = surface.normal @ light
    tone = np.clip((n_dot_l + 0.3) / 1.1, 0, 1)
    half = light + np.array([0, 0, 1.0])
    half /= np.linalg.norm(half)
    highlight = 0.6 * np.clip(surface.normal @ half, 0, 1) ** 60
    return tone, highlight


def crevice_shade(surface, smoothing_px):
    """0..1 darkness where a pixel sits lower than the surrounding surface, e.g. between coils."""
    depth = surface.to_image(surface.depth, 0)
    weight = surface.mask.astype(np.float32)
    small = (depth.shape[1] // 4, depth.shape[0] // 4)
    shrink = lambda img: np.asarray(Image.fromarray(img).resize(small, Image.BOX))
    grow = lambda img: np.asarray(Image.fromarray(img).resize(depth.shape[::-1], Image.BILINEAR))
    sigma = smoothing_px / 4
    mean = gaussian_blur(shrink(depth * weight), sigma) / np.maximum(gaussian_blur(shrink(weight), sigma), 1e-3)
    mean = grow(mean.astype(np.float32))[surface.ys, surface.xs]
    return np.clip((mean - surface.depth) / smoothing_px, 0, 1)


def crease_lines(surface, jump):
    """Ink where neighbouring pixels belong to parts of the body far apart along it."""
    u = surface.to_image(surface.u)
    crease = np.zeros(surface.shape, dtype=bool)
    for dy, dx in [(0, 1), (1, 0), (0, 2), (2, 0), (1, 1), (1, -1)]:
        a = u[max(dy, 0):, max(dx, 0):u.shape[1] + min(dx, 0)]
        b = u[:u.shape[0] - dy, max(-dx, 0):u.shape[1] - max(dx, 0)]
        hit = np.abs(a - b) > jump
        # Mark both pixels of each pair, which gives a line a couple of pixels wide.
        crease[max(dy, 0):, max(dx, 0):u.shape[1] + min(dx, 0)] |= hit
        crease[:u.shape[0] - dy, max(-dx, 0):u.shape[1] - max(dx, 0)] |= hit
    return crease[surface.ys, surface.xs].astype(np.float32)


def engraving(surface, tone, highlight, crevice, unit_px):
    """All ink on the body: contour hatching, cross hatching, scales, belly plates, outlines.

    unit_px is one body radius in pixels; line spacing is fixed on screen, so it sets how
    many lines go round the body.
    """
    darkness = np.clip(1 - tone * (1 - 0.75 * crevice), 0, 1)
    lit = 1 - highlight
    per_radian = unit_px / HATCH_SPACING
    a_image = surface.to_image(surface.a)
    u_image = surface.to_image(surface.u)
    a_slope = gradient_magnitude(a_image, 2 * np.pi)[surface.ys, surface.xs]
    u_slope = gradient_magnitude(u_image)[surface.ys, surface.xs]
    shaky = 0.18 * (value_noise(surface.u * 1.7, surface.a * 3, 11) - 0.5)

    # Lines running along the body model its roundness, swelling as it turns from the light.
    width = HATCH_SPACING * 0.75 * np.clip((darkness - 0.38) / 0.6, 0, 1) ** 0.9
    along = engraved_lines(surface.a * per_radian + shaky, a_slope * per_radian, width) * lit
    # Rings across the body, slightly skewed, only in the deepest shade.
    per_r = unit_px / (HATCH_SPACING * 1.15)
    ring_param = (surface.u + 0.3 * surface.a) * per_r
    width = HATCH_SPACING * 0.55 * np.clip((darkness - 0.7) / 0.3, 0, 1)
    across = engraved_lines(ring_param, u_slope * per_r, width)

    # A diamond lattice of scales, faint, fading towards the light.
    rows = surface.u / SCALE_LENGTH + surface.a / SCALE_ANGLE
    cols = surface.u / SCALE_LENGTH - surface.a / SCALE_ANGLE
    slope_rows = np.hypot(u_slope / SCALE_LENGTH, a_slope / SCALE_ANGLE)
    scale_ink = np.maximum(engraved_lines(rows, slope_rows, 0.9), engraved_lines(cols, slope_rows, 0.9))
    belly = np.clip((np.abs(surface.a) - 1.75) / 0.25, 0, 1)
    scales = scale_ink * (0.18 + 0.3 * darkness) * (1 - belly) * (surface.hd > 2.4)
    plates = engraved_lines(surface.u / 0.42, u_slope / 0.42, 1.3) * belly * 0.55

    # Outline: heavier on the shaded side, as an engraver would cut it.
    outline_w = (1.1 + 1.6 * darkness) * SS
    outline = np.clip(outline_w - surface.edge_px + 0.5, 0, 1)
    creases = crease_lines(surface, jump=2.2)
    return along, across, scales, plates, outline, creases, darkness


def combine_ink(*layers):
    clear = np.ones_like(layers[0])
    for layer in layers:
        clear *= 1 - np.clip(layer, 0, 1)
    return 1 - clear
