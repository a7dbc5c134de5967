"""The table of refused model files in docs/models.md: every row is a file the program refuses with
the message the row gives, and every refused form built here has its row."""
import os
import pathlib
import re
import socket
import struct
import subprocess
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
PROGRAM = os.environ.get("BRIMLOW_PROGRAM", "brimlow")

SPLAT = ["x", "y", "z", "f_dc_0", "f_dc_1", "f_dc_2", "opacity", "scale_0", "scale_1", "scale_2",
         "rot_0", "rot_1", "rot_2", "rot_3"]
CHUNK = ["min_x", "min_y", "min_z", "max_x", "max_y", "max_z",
         "min_scale_x", "min_scale_y", "min_scale_z", "max_scale_x", "max_scale_y", "max_scale_z"]
PACKED = ["packed_position", "packed_rotation", "packed_scale", "packed_color"]


def header(*lines, form="binary_little_endian 1.0"):
    return ("\n".join(["ply", f"format {form}", *lines, "end_header"]) + "\n").encode()


def properties(names, kind="float"):
    return [f"property {kind} {name}" for name in names]


def plain(names=SPLAT, count=1, form="binary_little_endian 1.0"):
    """A plain file of `count` zero rows; each name is a float property's, or "TYPE NAME"."""
    declared = [name if " " in name else f"float {name}" for name in names]
    row = sum(8 if line.startswith("double ") else 4 for line in declared)
    return header(f"element vertex {count}", *[f"property {line}" for line in declared], form=form) + bytes(row * count)


def compressed(chunk=None, vertex=None, splats=10, chunks=1, extra=()):
    chunk = chunk if chunk is not None else properties(CHUNK)
    vertex = vertex if vertex is not None else properties(PACKED, "uint")
    return header(f"element chunk {chunks}", *chunk, f"element vertex {splats}", *vertex, *extra) + \
        bytes(48 * chunks + 16 * splats)


NOT_A_FILE = "missing, a folder, not readable, or no regular file (a named pipe, a socket, a device): the system's " \
    "reason or what the file is, before the reader sees it"


def not_a_file(path):
    """Each kind of path the row names, made at `path` in turn while the program runs on it: (kind,
    message after the path). The row's own message is the first kind's."""
    yield "missing", "cannot be read: No such file or directory"
    path.mkdir()
    yield "a folder", "cannot be read: Is a directory"
    path.rmdir()
    if os.geteuid() != 0:  # every file is readable to root
        path.write_bytes(b"ply\n")
        path.chmod(0)
        yield "not readable", "cannot be read: Permission denied"
        path.unlink()
    os.mkfifo(path)
    yield "a named pipe", "cannot be read: a named pipe, not a regular file"
    path.unlink()
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(str(path))
    yield "a socket", "cannot be read: a socket, not a regular file"
    server.close()
    path.unlink()
    path.symlink_to("/dev/null")
    yield "a device", "cannot be read: a device, not a regular file"


# The file of each row of the table, by the row's first cell; a function makes the several kinds
# of a row.
FILES = {
    NOT_A_FILE: not_a_file,
    "not starting with the line `ply`": b"format binary_little_endian 1.0\nend_header\n",
    "text (`format ascii 1.0`)": header("element vertex 1", *properties(SPLAT), form="ascii 1.0") +
    b" ".join(b"0" for _ in SPLAT) + b"\n",
    "without a `format` line": b"ply\nelement vertex 1\nend_header\n",
    "big-endian (`format binary_big_endian 1.0`)": plain(form="binary_big_endian 1.0"),
    "a header without `end_header`": b"ply\nformat binary_little_endian 1.0\nelement vertex 1\n",
    "a header longer than 16 MiB": header(*["comment " + "x" * 1000] * (17 * 1024)),
    "an element count that is not a whole number (`12abc`, `-1`)": header("element vertex 12abc", *properties(SPLAT)),
    "an element without a count": header("element vertex", *properties(SPLAT)),
    "a `property` line before any `element` line": header("property float x", "element vertex 1"),
    "elements besides `vertex` (a mesh's `face`)": header("element vertex 1", *properties(SPLAT), "element face 1",
                                                         "property list uchar int vertex_indices"),
    "compressed, with an `sh` element": compressed(extra=["element sh 10", "property uchar f_rest_0"]),
    "a list property": plain(SPLAT + ["list uchar int indices"]),
    "a name of the splats' families that is not theirs (`f_dc_3`, `f_rest_45`, `rot_4`, `scale_3`, a name starting "
    "with `o` other than `opacity`)": plain(SPLAT + ["f_dc_3"]),
    "a property of a type PLY does not have": plain(SPLAT + ["colour red"]),
    "a splat property that is not a `float`": plain(["double x"] + SPLAT[1:]),
    "a splat property given twice": plain(SPLAT + ["x"]),
    "without all of `x`, `y`, `z` (likewise the scales, rotations and `f_dc_` colours)": plain(SPLAT[1:]),
    "a number of `f_rest_` properties other than 0, 9, 24 or 45": plain(SPLAT + [f"f_rest_{i}" for i in range(15)]),
    "`f_rest_` properties with one missing": plain(SPLAT + [f"f_rest_{i}" for i in range(10) if i != 8]),
    "no splats (`element vertex 0`)": plain(count=0),
    "shorter than its header announces": plain(count=4)[:-1],
    "compressed, with chunks of other than 12 properties (18 with colour ranges)": compressed(
        chunk=properties(CHUNK + ["min_r", "min_g", "min_b", "max_r", "max_g", "max_b"])),
    "compressed, with a chunk property that is not a `float`": compressed(
        chunk=["property double min_x"] + properties(CHUNK[1:])),
    "compressed, with chunk properties in another order or of other names": compressed(
        chunk=properties([CHUNK[1], CHUNK[0]] + CHUNK[2:])),
    "compressed, with vertices of other than 4 properties": compressed(
        vertex=properties(PACKED + ["packed_sh"], "uint")),
    "compressed, with a vertex property that is not a `uint`": compressed(
        vertex=["property float packed_position"] + properties(PACKED[1:], "uint")),
    "compressed, with vertex properties in another order or of other names": compressed(
        vertex=properties([PACKED[1], PACKED[0]] + PACKED[2:], "uint")),
    "compressed, with a list property": compressed(
        chunk=properties(CHUNK[:11]) + ["property list uchar float max_scale_z"]),
    "compressed, with a number of chunks other than one per 256 splats": compressed(splats=300),
    "compressed, without splats": compressed(splats=0, chunks=0),
}


def documented_refusals():
    """(first cell, message) of each row of the table of refused files."""
    text = (ROOT / "docs" / "models.md").read_text(encoding="utf-8")
    table = text[text.index("| The file | What `brimlow info` says"):].split("\n\n")[0]
    rows = [line for line in table.splitlines()[2:]]
    return [re.fullmatch(r"\| (.*) \| `(.*)` \|", row).groups() for row in rows]


def refused(model, message):
    """None when `brimlow info` refuses the model with the message after its path, else what it did."""
    run = subprocess.run([PROGRAM, "info", str(model)], capture_output=True, text=True, timeout=60)
    expected = f"brimlow info: {model}: {message}\n"
    if run.returncode == 1 and run.stderr == expected:
        return None
    return f"exit {run.returncode}, {run.stderr!r} instead of {expected!r}"


class RefusedModels(unittest.TestCase):
    def test_every_row_is_what_the_program_says(self):
        refusals = documented_refusals()
        self.assertEqual(sorted(form for form, _ in refusals), sorted(FILES))
        with tempfile.TemporaryDirectory(prefix="brimlow-refused-") as folder:
            for number, (form, message) in enumerate(refusals):
                with self.subTest(form=form):
                    model = pathlib.Path(folder) / f"{number}.ply"
                    if not callable(FILES[form]):
                        model.write_bytes(FILES[form])
                        self.assertIsNone(refused(model, message))
                        continue
                    for index, (kind, kind_message) in enumerate(FILES[form](model)):
                        with self.subTest(kind=kind):
                            if index == 0:
                                self.assertEqual(message, kind_message, "the row's message is its first kind's")
                            self.assertIsNone(refused(model, kind_message))


if __name__ == "__main__":
    unittest.main()
