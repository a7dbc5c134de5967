"""Checks of the shader build: root parameters, Metal argument indices, binding checks and the
containers it writes."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ.get("BRIMLOW_SCRIPTS", os.path.join(os.path.dirname(__file__), "..", "..", "scripts")))
import shaders  # noqa: E402


def indices(texts):
    parameters = [shaders.parse_root_parameter(text) for text in texts]
    shaders.assign_metal_indices(parameters)
    return [parameter["index"] for parameter in parameters]


class RootParameters(unittest.TestCase):
    def test_indices_count_per_stage_and_kind_in_order(self):
        # A pixel-only table of two textures, then a table of one texture for all stages.
        self.assertEqual(indices(["textures:t0:2:pixel", "textures:t2:1:all"]),
                         [{"pixel": 0, "compute": 0}, {"vertex": 0, "pixel": 2, "compute": 2}])
        # The copy kernels: buffer 0, texture 0, buffer 1.
        self.assertEqual([i["compute"] for i in indices(["cbv:b0:all", "textures:t0:1:all", "uav:u1:all"])], [0, 0, 1])
        # Constants, views and buffer tables share the buffer table; samplers have their own.
        self.assertEqual(indices(["constants:b9:all", "samplers:s0:1:pixel", "srvs:t3:2:vertex", "uav:u0:pixel"]),
                         [{"vertex": 0, "pixel": 0, "compute": 0}, {"pixel": 0, "compute": 0},
                          {"vertex": 1, "compute": 1}, {"pixel": 1, "compute": 3}])

    def test_malformed_parameters_are_refused(self):
        for text in ["cbv:b0", "table:t0:all", "cbv:b0:2:all", "cbv:x0:all", "cbv:b0:geometry", "textures:t:1:all"]:
            with self.subTest(text=text), self.assertRaises(shaders.BuildError):
                shaders.parse_root_parameter(text)

    def test_vertex_buffers_must_stay_below_the_vertex_streams(self):
        with self.assertRaisesRegex(shaders.BuildError, "vertex streams start at 25"):
            indices(["srvs:t0:26:vertex"])


SOURCE = """
cbuffer Constants : register(b1) { float4 scale; };
Texture2D image : register(t4);
SamplerState linearSampler : register(s0);
float4 VSMain(uint id : SV_VertexID) : SV_Position { return float4(id, 0, 0, 1) * scale; }
float4 PSMain(float4 position : SV_Position) : SV_Target { return image.Sample(linearSampler, position.xy) * scale; }
"""


class Library(unittest.TestCase):
    def build(self, root):
        temporary = tempfile.TemporaryDirectory()
        self.addCleanup(temporary.cleanup)
        directory = temporary.name
        source = os.path.join(directory, "Test.hlsl")
        with open(source, "w") as f:
            f.write(SOURCE)
        command = [sys.executable, shaders.__file__, "library", "--name", "Test", "--source", source,
                   "--vertex", "VSMain", "--pixel", "PSMain", "--out-dir", directory,
                   "--output", os.path.join(directory, "Test.json"),
                   "--glslang", os.environ.get("GLSLANG", "glslangValidator"),
                   "--spirv-val", os.environ.get("SPIRV_VAL", "spirv-val"),
                   "--spirv-cross", os.environ.get("SPIRV_CROSS", "spirv-cross")]
        for parameter in root:
            command += ["--root", parameter]
        result = subprocess.run(command, capture_output=True, text=True)
        return directory, result

    def test_containers_carry_the_metal_indices(self):
        directory, result = self.build(["samplers:s0:1:pixel", "constants:b1:all", "textures:t4:1:pixel"])
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(directory, "Test.mtlb"), "rb") as f:
            data = f.read()
        self.assertEqual(data[:4], b"MTLB")
        self.assertEqual(struct.unpack_from("<II", data, 4), (1, 2))
        for suffix in ["vs", "ps"]:
            with open(os.path.join(directory, f"Test.{suffix}.dxbc"), "rb") as f:
                self.assertEqual(f.read(4), b"DXBC")
        with open(os.path.join(directory, "Test.ps.metal")) as f:
            msl = f.read()
        # Pixel stage: b1 is buffer 0, t4 texture 0, s0 sampler 0.
        self.assertIn("[[buffer(0)]]", msl)
        self.assertIn("[[texture(0)]]", msl)
        self.assertIn("[[sampler(0)]]", msl)

    def test_bindings_must_match_the_root_parameters(self):
        cases = [
            (["constants:b1:all", "samplers:s0:1:pixel"], "PSMain uses t4 ('image'), which no root parameter "
                                                          "visible to the pixel stage provides"),
            (["constants:b1:vertex", "textures:t4:1:pixel", "samplers:s0:1:pixel"],
             "PSMain uses b1 ('Constants'), which no root parameter visible to the pixel stage provides"),
            (["constants:b1:all", "srv:t4:pixel", "samplers:s0:1:pixel"],
             "PSMain uses t4 ('image') as descriptor type 2, but its root parameter is 'srv'"),
        ]
        for root, message in cases:
            with self.subTest(root=root):
                _, result = self.build(root)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
