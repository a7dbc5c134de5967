#!/usr/bin/env python3
"""Writes small valid splat files into a folder: the fuzzer's starting corpus."""
import struct
import sys
from pathlib import Path


def plain(count, degree, opacity=True):
    names = ["x", "y", "z", "nx", "ny", "nz", "f_dc_0", "f_dc_1", "f_dc_2"]
    names += [f"f_rest_{i}" for i in range(((degree + 1) ** 2 - 1) * 3)]
    names += (["opacity"] if opacity else []) + ["scale_0", "scale_1", "scale_2", "rot_0", "rot_1", "rot_2", "rot_3"]
    header = f"ply\nformat binary_little_endian 1.0\nelement vertex {count}\n"
    header += "".join(f"property float {n}\n" for n in names) + "end_header\n"
    rows = b"".join(struct.pack(f"<{len(names)}f", *[(i * 7 + k) % 5 - 2.0 for k in range(len(names))])
                    for i in range(count))
    return header.encode() + rows


def compressed(count):
    chunks = (count + 255) // 256
    header = f"ply\nformat binary_little_endian 1.0\nelement chunk {chunks}\n"
    header += "".join(f"property float {n}\n" for n in
                      ["min_x", "min_y", "min_z", "max_x", "max_y", "max_z", "min_scale_x", "min_scale_y",
                       "min_scale_z", "max_scale_x", "max_scale_y", "max_scale_z"])
    header += f"element vertex {count}\n"
    header += "".join(f"property uint {n}\n" for n in
                      ["packed_position", "packed_rotation", "packed_scale", "packed_color"]) + "end_header\n"
    body = struct.pack(f"<{chunks * 12}f", *[float(k % 6 - 3) for k in range(chunks * 12)])
    body += struct.pack(f"<{count * 4}I", *[(k * 2654435761) % 2**32 for k in range(count * 4)])
    return header.encode() + body


folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
for degree in range(4):
    (folder / f"plain-sh{degree}.ply").write_bytes(plain(3, degree))
(folder / "plain-no-opacity.ply").write_bytes(plain(2, 0, opacity=False))
(folder / "compressed.ply").write_bytes(compressed(3))
# A header longer than the first block the reader takes (64 KiB), and a model of several chunks.
long_comment = plain(2, 0).replace(b"ply\n", b"ply\ncomment " + b"x" * 70000 + b"\n", 1)
(folder / "plain-long-header.ply").write_bytes(long_comment)
(folder / "plain-700.ply").write_bytes(plain(700, 1))
