"""Control points for the four coiled poses, in body radii (X right, Y towards viewer, H up).

A body resting on the ground has its centre one radius up; coils that press on a lower
coil climb onto it, which is what makes the pile read as stacked.
"""
import numpy as np


def spiral(turns, r_outer, r_inner, h_outer, h_inner, start_deg, clockwise=True, per_turn=10):
    """Points along a flat-ish spiral from the outer end inwards (swap radii to go outwards)."""
    n = max(int(turns * per_turn), 2)
    t = np.linspace(0, 1, n)
    sign = -1 if clockwise else 1
    angle = np.radians(start_deg) + sign * 2 * np.pi * turns * t
    radius = r_outer + (r_inner - r_outer) * t
    height = h_outer + (h_inner - h_outer) * t
    return np.column_stack([radius * np.cos(angle), radius * np.sin(angle), height])


def rearing():
    """Tail outside, coils mounding up to the centre, neck rising in an S with the head poised."""
    coil = spiral(2.2, 5.5, 2.4, 1.0, 3.4, start_deg=60, clockwise=False)
    end = coil[-1]
    neck = end + np.array([
        [-0.6, 1.2, 1.8],
        [-0.9, 1.6, 5.2],
        [0.2, 1.4, 8.6],
        [1.0, 1.4, 11.4],
        [0.3, 1.8, 14.0],
        [-1.5, 2.5, 15.2],
        [-3.5, 3.2, 15.0],
    ])
    return np.vstack([coil, neck])


def figure_loop():
    """A loose loop lying flat that crosses over its own tail, head low and pointing right."""
    return np.array([0.8, 1.0, 1.0]) * np.array([
        [-5.2, 3.4, 0.5],
        [-3.0, 4.3, 1.0],
        [0.0, 4.4, 1.0],
        [3.0, 3.4, 1.0],
        [4.8, 1.0, 1.0],
        [4.4, -1.8, 1.0],
        [2.0, -3.4, 1.0],
        [-1.2, -3.4, 1.0],
        [-3.8, -1.8, 1.0],
        [-4.0, 0.6, 1.2],
        [-2.2, 2.6, 2.2],
        [0.0, 4.2, 2.9],
        [2.0, 5.8, 2.3],
        [4.0, 6.6, 2.0],
        [6.2, 6.6, 2.0],
    ])


def stacked_pile():
    """Two and a half turns heaped like a rope pile; tail trailing in front, head on top."""
    tail = np.array([[-5.0, 6.4, 0.6], [-4.2, 5.4, 1.0], [-2.8, 4.4, 1.0]])
    coil = spiral(3.0, 4.1, 2.5, 1.0, 6.3, start_deg=115, clockwise=True)
    top = coil[-1]
    head = top + np.array([[1.2, 1.2, 0.4], [2.4, 1.9, 0.5], [3.4, 2.6, 0.2], [4.4, 3.5, -0.3]])
    return np.vstack([tail, coil[1:], head])


def resting_spiral():
    """Flat coils with the tail outside; the neck leaves the centre and the head rests across
    the coils at the front, facing the viewer."""
    coil = spiral(2.1, 5.8, 2.0, 1.0, 2.2, start_deg=40, clockwise=True)
    end = coil[-1]
    path = np.array([
        [end[0] * 0.5, end[1] * 0.5 + 0.6, 3.0],
        [-0.4, 2.6, 3.4],
        [-0.9, 4.6, 3.3],
        [-1.5, 6.4, 2.6],
        [-2.4, 7.6, 2.0],
        [-3.6, 8.3, 1.6],
    ])
    return np.vstack([coil, path])
