#!/usr/bin/env python3
"""Writes torus.ply: a rainbow torus of 5,000 Gaussian splats with degree-1 spherical harmonics.

The torus lies in the x-z plane (radius 1, tube radius 0.35, model units); the hue runs once
around the ring, and the degree-1 terms brighten each splat a little toward +y. The file is a
binary little-endian PLY in the shape the scene export writes. Deterministic: the same bytes
on every run.
"""
import colorsys
import math
import random
import struct
import sys
from pathlib import Path

RING, TUBE = 1.0, 0.35
AROUND, ACROSS = 125, 40           # 5,000 splats
SH_C0 = 0.28209479177387814


def quaternion_from_axes(ax, ay, az):
    """The rotation whose matrix has the columns ax, ay, az (orthonormal), as (w, x, y, z)."""
    m = [[ax[0], ay[0], az[0]], [ax[1], ay[1], az[1]], [ax[2], ay[2], az[2]]]
    trace = m[0][0] + m[1][1] + m[2][2]
    if trace > 0:
        s = math.sqrt(trace + 1.0) * 2
        return (0.25 * s, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s)
    i = max(range(3), key=lambda k: m[k][k])
    j, k = (i + 1) % 3, (i + 2) % 3
    s = math.sqrt(1.0 + m[i][i] - m[j][j] - m[k][k]) * 2
    q = [0.0, 0.0, 0.0, 0.0]
    q[0] = (m[k][j] - m[j][k]) / s
    q[1 + i] = 0.25 * s
    q[1 + j] = (m[j][i] + m[i][j]) / s
    q[1 + k] = (m[k][i] + m[i][k]) / s
    return tuple(q)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def splats():
    rng = random.Random(7)
    for i in range(AROUND):
        u = 2 * math.pi * (i + 0.5) / AROUND
        r, g, b = colorsys.hsv_to_rgb(i / AROUND, 0.75, 0.95)
        for j in range(ACROSS):
            v = 2 * math.pi * (j + rng.random() * 0.3) / ACROSS
            x = (RING + TUBE * math.cos(v)) * math.cos(u)
            z = (RING + TUBE * math.cos(v)) * math.sin(u)
            y = TUBE * math.sin(v)
            shade = 0.75 + 0.25 * math.cos(v)
            dc = [(c * shade - 0.5) / SH_C0 for c in (r, g, b)]
            # Degree 1, per channel (m = -1, 0, 1): a lift toward +y.
            rest = []
            for _ in range(3):
                rest += [-0.15, 0.0, 0.0]
            opacity = 3.0
            along = math.log(0.045)
            across = math.log(0.03)
            flat = math.log(0.012)
            # Longest along the ring, flattest along the tube's surface normal.
            tangent = (-math.sin(u), 0.0, math.cos(u))
            normal = (math.cos(v) * math.cos(u), math.sin(v), math.cos(v) * math.sin(u))
            rotation = quaternion_from_axes(tangent, cross(normal, tangent), normal)
            yield (x, y, z, dc, rest, opacity, (along, across, flat), rotation)


def main(path):
    names = ["x", "y", "z", "nx", "ny", "nz", "f_dc_0", "f_dc_1", "f_dc_2"]
    names += [f"f_rest_{k}" for k in range(9)]
    names += ["opacity", "scale_0", "scale_1", "scale_2", "rot_0", "rot_1", "rot_2", "rot_3"]
    rows = []
    for x, y, z, dc, rest, opacity, scale, rot in splats():
        values = [x, y, z, 0.0, 0.0, 0.0, *dc, *rest, opacity, *scale, *rot]
        rows.append(struct.pack(f"<{len(values)}f", *values))
    header = "ply\nformat binary_little_endian 1.0\ncomment rainbow torus, samples/generate_torus.py\n"
    header += f"element vertex {len(rows)}\n" + "".join(f"property float {n}\n" for n in names) + "end_header\n"
    Path(path).write_bytes(header.encode() + b"".join(rows))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).with_name("torus.ply"))
