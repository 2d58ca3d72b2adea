"""Snake body geometry: a smooth centre line in 3-D, its frames, radii, and the camera.

World units are body radii (R = 1); X points right, Y towards the viewer, H up.
"""
import numpy as np

UP = np.array([0.0, 0.0, 1.0])


def catmull_rom(points, per_segment=32):
    """Centripetal Catmull-Rom spline through the control points (no cusps or loops)."""
    p = np.asarray(points, dtype=float)
    p = np.vstack([2 * p[0] - p[1], p, 2 * p[-1] - p[-2]])
    out = []
    for i in range(1, len(p) - 2):
        p0, p1, p2, p3 = p[i - 1], p[i], p[i + 1], p[i + 2]
        t0 = 0.0
        t1 = t0 + np.linalg.norm(p1 - p0) ** 0.5
        t2 = t1 + np.linalg.norm(p2 - p1) ** 0.5
        t3 = t2 + np.linalg.norm(p3 - p2) ** 0.5
        t = np.linspace(t1, t2, per_segment, endpoint=False)[:, None]
        a1 = (t1 - t) / (t1 - t0) * p0 + (t - t0) / (t1 - t0) * p1
        a2 = (t2 - t) / (t2 - t1) * p1 + (t - t1) / (t2 - t1) * p2
        a3 = (t3 - t) / (t3 - t2) * p2 + (t - t2) / (t3 - t2) * p3
        b1 = (t2 - t) / (t2 - t0) * a1 + (t - t0) / (t2 - t0) * a2
        b2 = (t3 - t) / (t3 - t1) * a2 + (t - t1) / (t3 - t1) * a3
        out.append((t2 - t) / (t2 - t1) * b1 + (t - t1) / (t2 - t1) * b2)
    out.append(p[-2][None, :])
    return np.vstack(out)


def resample(polyline, step):
    """Points spaced evenly by arc length, with their arc-length positions."""
    seg = np.linalg.norm(np.diff(polyline, axis=0), axis=1)
    arc = np.concatenate([[0.0], np.cumsum(seg)])
    s = np.arange(0.0, arc[-1], step)
    pts = np.column_stack([np.interp(s, arc, polyline[:, k]) for k in range(3)])
    return pts, s


def body_frames(points):
    """Tangent, dorsal and side unit vectors along the body.

    The dorsal vector is carried along with minimal twist (so a rearing neck keeps its back
    facing backwards) and is gently pulled towards world-up, so a body lying on the ground
    always shows its back rather than slowly rolling over.
    """
    tangent = np.gradient(points, axis=0)
    tangent /= np.linalg.norm(tangent, axis=1, keepdims=True)
    dorsal = np.empty_like(points)
    current = UP - tangent[0] * (UP @ tangent[0])
    for i, t in enumerate(tangent):
        upright = UP - t * (UP @ t)
        if np.linalg.norm(upright) > 0.3:
            current = current + 0.04 * upright / np.linalg.norm(upright)
        current = current - t * (current @ t)
        current /= np.linalg.norm(current)
        dorsal[i] = current
    side = np.cross(tangent, dorsal)
    return tangent, dorsal, side


def radius_profile(s, length, tail_length=9.0, head_length=2.6, head_scale=1.0):
    """Body radius along the arc length s: a long tapering tail, neck and a broad head."""
    from_tail = np.clip(s / tail_length, 0, 1)
    r = 0.1 + 0.9 * (1 - (1 - from_tail) ** 2.2)
    # A slightly fuller mid-body.
    r *= 1 + 0.07 * np.sin(np.pi * np.clip(s / length, 0, 1))
    from_snout = length - s
    # Head outline seen from above: blunt snout, widest at the jaw, narrow neck behind it.
    knots_d = np.array([0.0, 0.25, 0.8, 1.5, 2.1, head_length + 0.4, head_length + 1.2, head_length + 4.0])
    knots_r = np.array([0.30, 0.50, 0.66, 0.82, 0.90, 0.64, 0.70, 1.0])
    knots_r[:-1] *= head_scale
    head = np.interp(from_snout, knots_d, knots_r)
    blend = np.clip((head_length + 4.0 - from_snout) / 2.0, 0, 1)
    return r * (1 - blend) + head * blend


class Camera:
    """Orthographic camera looking down on the ground at a fixed elevation angle."""

    def __init__(self, elevation_deg):
        e = np.radians(elevation_deg)
        self.right = np.array([1.0, 0.0, 0.0])
        self.up = np.array([0.0, -np.sin(e), np.cos(e)])
        self.toward = np.array([0.0, np.cos(e), np.sin(e)])
        self.elevation = e

    def to_camera(self, vectors):
        """World vectors to camera axes (right, up, towards the viewer)."""
        return np.stack([vectors @ self.right, vectors @ self.up, vectors @ self.toward], axis=-1)


class Body:
    """A sampled snake: centre line, frames and radii, in world units."""

    def __init__(self, control_points, step=0.04, **radius_args):
        dense = catmull_rom(control_points)
        self.points, self.s = resample(dense, step)
        self.length = self.s[-1]
        self.radius = radius_profile(self.s, self.length, **radius_args)
        self.tangent, self.dorsal, self.side = body_frames(self.points)
