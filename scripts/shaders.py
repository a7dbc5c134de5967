#!/usr/bin/env python3
"""The shader build (see cmake/Shaders.cmake).

`library`: compiles the entry points of one shader library from HLSL to SPIR-V with
glslangValidator, validates them, reflects their bindings with spirv-cross, checks the
bindings against the library's root parameters, translates every module to Metal shading
language (as a macOS build would compile it), and writes the library's containers:
  <name>.mtlb          the Metal-library blob of the metal flavour,
  <name>.<stage>.dxbc  one shader container per stage for the dx12 flavour,
  <name>.json          what the table step needs.

`table`: writes, for one flavour, the C++ source that holds the bytes of a group's libraries
and the table the shader registry reads.

Container layout (all integers little-endian u32, strings as u32 length + bytes padded to 4):
  "MTLB", version 1, function count, then per function:
     name, Metal function type (1 vertex, 2 fragment, 3 kernel), threads per group x y z,
     argument count, per argument: Metal kind (0 buffer, 1 texture, 2 sampler), Metal index,
        Vulkan binding, Vulkan descriptor type, block size in bytes, flags (1 read-only),
     vertex input count, per input: location,
     SPIR-V word count, SPIR-V words.
  "DXBC", version 1, then the one entry point:
     name, stage (0 vertex, 1 pixel, 2 compute), threads per group x y z,
     binding count, per binding: register class (0 b, 1 t, 2 s, 3 u), register, Vulkan binding,
        Vulkan descriptor type, block size in bytes, flags (1 read-only),
     vertex input count, per input: location,
     SPIR-V word count, SPIR-V words.
"""
import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile

CONTAINER_VERSION = 1

# Register classes and the Vulkan binding each starts at (glslang's --hlsl-iomap shifts).
REGISTER_SHIFTS = {"b": 0, "t": 32, "s": 64, "u": 96}
REGISTER_CLASS_NUMBER = {"b": 0, "t": 1, "s": 2, "u": 3}
GLSLANG_SHIFTS = ["--shift-UBO-binding", "0", "--shift-texture-binding", "32",
                  "--shift-sampler-binding", "64", "--shift-uav-binding", "96"]

STAGES = {  # stage: (glslang stage, Metal function type, D3D stage number, file suffix)
    "vertex": ("vert", 1, 0, "vs"),
    "pixel": ("frag", 2, 1, "ps"),
    "compute": ("comp", 3, 2, "cs"),
}

# Vulkan descriptor types.
VK_SAMPLER, VK_SAMPLED_IMAGE, VK_STORAGE_IMAGE, VK_UNIFORM_BUFFER, VK_STORAGE_BUFFER = 0, 2, 3, 6, 7
METAL_BUFFER, METAL_TEXTURE, METAL_SAMPLER = 0, 1, 2

# Root parameter kinds: Metal argument kind, and the descriptor types it may provide.
ROOT_KINDS = {
    "constants": (METAL_BUFFER, {VK_UNIFORM_BUFFER}),
    "cbv": (METAL_BUFFER, {VK_UNIFORM_BUFFER}),
    "srv": (METAL_BUFFER, {VK_STORAGE_BUFFER}),
    "uav": (METAL_BUFFER, {VK_STORAGE_BUFFER}),
    "cbvs": (METAL_BUFFER, {VK_UNIFORM_BUFFER}),
    "srvs": (METAL_BUFFER, {VK_STORAGE_BUFFER}),
    "uavs": (METAL_BUFFER, {VK_STORAGE_BUFFER}),
    "textures": (METAL_TEXTURE, {VK_SAMPLED_IMAGE}),
    "uavtextures": (METAL_TEXTURE, {VK_STORAGE_IMAGE}),
    "samplers": (METAL_SAMPLER, {VK_SAMPLER}),
}
TABLE_KINDS = {"cbvs", "srvs", "uavs", "textures", "uavtextures", "samplers"}
VISIBILITIES = {"all": ("vertex", "pixel"), "vertex": ("vertex",), "pixel": ("pixel",)}
# Vertex streams take the vertex stage's buffer indices from here on.
FIRST_VERTEX_STREAM_INDEX = 25


class BuildError(Exception):
    pass


def parse_root_parameter(text):
    """'kind:register[:count]:visibility', e.g. 'cbv:b0:all' or 'textures:t12:2:pixel'."""
    parts = text.split(":")
    if len(parts) not in (3, 4) or parts[0] not in ROOT_KINDS:
        raise BuildError(f"root parameter '{text}': expected kind:register[:count]:visibility "
                         f"with a kind of {sorted(ROOT_KINDS)}")
    kind, register, visibility = parts[0], parts[1], parts[-1]
    count = int(parts[2]) if len(parts) == 4 else 1
    if len(parts) == 4 and kind not in TABLE_KINDS:
        raise BuildError(f"root parameter '{text}': only descriptor tables have a count")
    if visibility not in VISIBILITIES:
        raise BuildError(f"root parameter '{text}': visibility must be all, vertex or pixel")
    if len(register) < 2 or register[0] not in REGISTER_SHIFTS or not register[1:].isdigit():
        raise BuildError(f"root parameter '{text}': register must be b, t, s or u and a number")
    return {"kind": kind, "class": register[0], "register": int(register[1:]), "count": count,
            "visibility": visibility}


def assign_metal_indices(parameters):
    """Metal argument indices count per stage and kind in the order of the root parameters;
    a table of n descriptors takes n of them. Every parameter has a compute index."""
    next_index = {stage: [0, 0, 0] for stage in STAGES}
    for parameter in parameters:
        metal_kind = ROOT_KINDS[parameter["kind"]][0]
        stages = VISIBILITIES[parameter["visibility"]] + ("compute",)
        parameter["index"] = {}
        for stage in stages:
            parameter["index"][stage] = next_index[stage][metal_kind]
            next_index[stage][metal_kind] += parameter["count"]
    if next_index["vertex"][METAL_BUFFER] > FIRST_VERTEX_STREAM_INDEX:
        raise BuildError(f"the vertex stage's root buffers use indices up to "
                         f"{next_index['vertex'][METAL_BUFFER] - 1}; vertex streams start at "
                         f"{FIRST_VERTEX_STREAM_INDEX}")


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise BuildError(f"{' '.join(command)}\n{result.stdout}{result.stderr}")
    return result.stdout


def reflect(spirv_cross, spv_path):
    data = json.loads(run([spirv_cross, spv_path, "--reflect"]))
    bindings = []

    def add(entry, descriptor_type, block_size=0, readonly=False):
        if entry.get("set", 0) != 0:
            raise BuildError(f"'{entry['name']}' is in descriptor set {entry['set']}; only set 0 is bound")
        bindings.append({"binding": entry["binding"], "type": descriptor_type, "name": entry["name"],
                         "block_size": block_size, "readonly": readonly})

    for ubo in data.get("ubos", []):
        add(ubo, VK_UNIFORM_BUFFER, ubo.get("block_size", 0))
    for ssbo in data.get("ssbos", []):
        add(ssbo, VK_STORAGE_BUFFER, ssbo.get("block_size", 0), ssbo.get("readonly", False))
    for image in data.get("separate_images", []):
        if "Buffer" in image["type"] or "buffer" in image["type"]:
            raise BuildError(f"'{image['name']}': typed buffers are not supported; use a "
                             "ByteAddressBuffer or a StructuredBuffer")
        add(image, VK_SAMPLED_IMAGE)
    for image in data.get("images", []):
        if "Buffer" in image["type"] or "buffer" in image["type"]:
            raise BuildError(f"'{image['name']}': typed buffers are not supported; use a "
                             "RWByteAddressBuffer or a RWStructuredBuffer")
        add(image, VK_STORAGE_IMAGE)
    for sampler in data.get("separate_samplers", []):
        add(sampler, VK_SAMPLER)
    if data.get("textures"):
        raise BuildError("combined image samplers are not supported; use separate samplers")
    entry = data["entryPoints"][0]
    size = entry.get("workgroup_size", [0, 0, 0])
    inputs = sorted(i["location"] for i in data.get("inputs", []) if "location" in i)
    return bindings, size, inputs


def register_of(binding):
    for register_class, shift in sorted(REGISTER_SHIFTS.items(), key=lambda item: -item[1]):
        if binding >= shift:
            return register_class, binding - shift
    raise BuildError(f"binding {binding} is below every register class")


def resolve_arguments(library, stage, entry, bindings, parameters):
    """The Metal argument of every binding the stage uses, from the root parameters."""
    arguments = []
    for binding in sorted(bindings, key=lambda b: b["binding"]):
        register_class, register = register_of(binding["binding"])
        found = None
        for parameter in parameters:
            if (stage not in parameter["index"] or parameter["class"] != register_class
                    or not parameter["register"] <= register < parameter["register"] + parameter["count"]):
                continue
            metal_kind, descriptor_types = ROOT_KINDS[parameter["kind"]]
            if binding["type"] not in descriptor_types:
                raise BuildError(f"{library}: {entry} uses {register_class}{register} ('{binding['name']}') "
                                 f"as descriptor type {binding['type']}, but its root parameter is "
                                 f"'{parameter['kind']}'")
            found = (metal_kind, parameter["index"][stage] + register - parameter["register"])
            break
        if found is None:
            raise BuildError(f"{library}: {entry} uses {register_class}{register} ('{binding['name']}'), "
                             f"which no root parameter visible to the {stage} stage provides")
        arguments.append({**binding, "register_class": register_class, "register": register,
                          "metal_kind": found[0], "metal_index": found[1]})
    return arguments


def read_words(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) % 4:
        raise BuildError(f"{path}: SPIR-V size is not a multiple of 4")
    return list(struct.unpack(f"<{len(data) // 4}I", data))


def with_metal_bindings(words, arguments):
    """A copy of the module whose Binding decorations hold the Metal indices, so that
    spirv-cross --msl-decoration-binding writes the indices a macOS build binds at."""
    metal_index = {a["binding"]: a["metal_index"] for a in arguments}
    out = list(words)
    position = 5
    while position < len(out):
        count, opcode = out[position] >> 16, out[position] & 0xFFFF
        if count == 0:
            raise BuildError("malformed SPIR-V")
        # OpDecorate (71) <target> Binding (33) <value>
        if opcode == 71 and count == 4 and out[position + 2] == 33 and out[position + 3] in metal_index:
            out[position + 3] = metal_index[out[position + 3]]
        position += count
    return out


class Writer:
    def __init__(self):
        self.data = bytearray()

    def u32(self, *values):
        for value in values:
            self.data += struct.pack("<I", value)

    def string(self, text):
        raw = text.encode()
        self.u32(len(raw))
        self.data += raw + b"\0" * (-len(raw) % 4)


def write_arguments(writer, arguments, metal):
    writer.u32(len(arguments))
    for a in arguments:
        first = (a["metal_kind"], a["metal_index"]) if metal else (REGISTER_CLASS_NUMBER[a["register_class"]], a["register"])
        writer.u32(*first, a["binding"], a["type"], a["block_size"], 1 if a["readonly"] else 0)


def write_function(writer, function, metal):
    writer.string(function["entry"])
    writer.u32(STAGES[function["stage"]][1] if metal else STAGES[function["stage"]][2])
    writer.u32(*function["threads"])
    write_arguments(writer, function["arguments"], metal)
    writer.u32(len(function["inputs"]), *function["inputs"])
    writer.u32(len(function["words"]), *function["words"])


def build_library(args):
    parameters = [parse_root_parameter(p) for p in args.root]
    assign_metal_indices(parameters)
    stages = {"vertex": args.vertex, "pixel": args.pixel, "compute": args.compute}
    stages = {stage: entry for stage, entry in stages.items() if entry}
    if not stages:
        raise BuildError(f"{args.name}: no entry point")
    if "compute" in stages and len(stages) > 1:
        raise BuildError(f"{args.name}: a library holds either a compute or a vertex and pixel entry")
    os.makedirs(args.out_dir, exist_ok=True)
    functions = []
    depfile_lines = []
    for stage, entry in stages.items():
        glslang_stage, _, _, suffix = STAGES[stage]
        spv = os.path.join(args.out_dir, f"{args.name}.{suffix}.spv")
        depfile = spv + ".d"
        command = [args.glslang, "-D", "--target-env", "vulkan1.1", "--hlsl-iomap", *GLSLANG_SHIFTS,
                   "-S", glslang_stage, "-e", entry, "--depfile", depfile, "-o", spv]
        command += [f"-D{d}" for d in args.define] + [f"-I{i}" for i in args.include]
        command.append(args.source)
        run(command)
        with open(depfile) as f:
            depfile_lines.append(f.read().split(":", 1)[1].replace("\\\n", " "))
        run([args.spirv_val, "--target-env", "vulkan1.1", spv])
        bindings, threads, inputs = reflect(args.spirv_cross, spv)
        arguments = resolve_arguments(args.name, stage, entry, bindings, parameters)
        words = read_words(spv)
        with tempfile.NamedTemporaryFile(suffix=".spv") as metal_spv:
            metal_spv.write(struct.pack(f"<{len(words)}I", *with_metal_bindings(words, arguments)))
            metal_spv.flush()
            run([args.spirv_cross, metal_spv.name, "--msl", "--msl-version", "20100",
                 "--msl-decoration-binding", "--output", os.path.join(args.out_dir, f"{args.name}.{suffix}.metal")])
        functions.append({"stage": stage, "entry": entry, "threads": threads if stage == "compute" else [0, 0, 0],
                          "arguments": arguments, "inputs": inputs if stage == "vertex" else [], "words": words})

    metal = Writer()
    metal.data += b"MTLB"
    metal.u32(CONTAINER_VERSION, len(functions))
    for function in functions:
        write_function(metal, function, metal=True)
    with open(os.path.join(args.out_dir, f"{args.name}.mtlb"), "wb") as f:
        f.write(metal.data)
    dxbc_files = {}
    for function in functions:
        dxbc = Writer()
        dxbc.data += b"DXBC"
        dxbc.u32(CONTAINER_VERSION)
        write_function(dxbc, function, metal=False)
        path = os.path.join(args.out_dir, f"{args.name}.{STAGES[function['stage']][3]}.dxbc")
        with open(path, "wb") as f:
            f.write(dxbc.data)
        dxbc_files[function["stage"]] = path
    summary = {"name": args.name, "entries": stages, "root": args.root,
               "metal": os.path.join(args.out_dir, f"{args.name}.mtlb"), "dxbc": dxbc_files}
    with open(args.output, "w") as f:
        json.dump(summary, f, indent=1)
    with open(args.output + ".d", "w") as f:
        f.write(f"{args.output}: {' '.join(' '.join(depfile_lines).split())}\n")


def c_bytes(data):
    lines = [",".join(str(b) for b in data[i:i + 40]) + "," for i in range(0, len(data), 40)]
    return "\n".join(lines) if lines else "0,"


def build_table(args):
    namespace, _, function = args.function.rpartition("::")
    libraries = []
    for path in args.libraries:
        with open(path) as f:
            libraries.append(json.load(f))
    out = ["// Generated by scripts/shaders.py; do not edit.",
           '#include "PluginBase/Render/EmbeddedShaderTable.h"', "", "namespace {", ""]
    entries = []
    for number, library in enumerate(libraries):
        blobs = {}
        if args.flavour == "metal":
            blobs["library"] = library["metal"]
        else:
            blobs.update(library["dxbc"])
        fields = {}
        for key, path in blobs.items():
            with open(path, "rb") as f:
                data = f.read()
            symbol = f"k{key.capitalize()}{number}"
            out.append(f"alignas(4) const unsigned char {symbol}[] = {{\n{c_bytes(data)}\n}};")
            fields[key] = f"{{{symbol}, {len(data)}}}"
        entry_points = library["entries"]
        root = ",".join(library["root"])
        entries.append(
            f'    {{"{library["name"]}", "{entry_points.get("vertex", "")}", "{entry_points.get("pixel", "")}", '
            f'"{entry_points.get("compute", "")}", {fields.get("library", "{}")}, {fields.get("vertex", "{}")}, '
            f'{fields.get("pixel", "{}")}, {fields.get("compute", "{}")}, "{root}"}},')
    out += ["", "const qe::render::EmbeddedShaderTableEntry kEntries[] = {"] + entries + ["};", "", "} // namespace", ""]
    body = [f"const qe::render::EmbeddedShaderTable& {function}()", "{",
            "    static const qe::render::EmbeddedShaderTable table{kEntries, sizeof(kEntries) / sizeof(kEntries[0])};",
            "    return table;", "}"]
    out += ([f"namespace {namespace} {{"] + body + [f"}} // namespace {namespace}"]) if namespace else body
    if not libraries:
        raise BuildError("a shader table without libraries")
    with open(args.output, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    library = commands.add_parser("library")
    library.add_argument("--name", required=True)
    library.add_argument("--source", required=True)
    library.add_argument("--vertex")
    library.add_argument("--pixel")
    library.add_argument("--compute")
    library.add_argument("--root", action="append", default=[])
    library.add_argument("--define", action="append", default=[])
    library.add_argument("--include", action="append", default=[])
    library.add_argument("--out-dir", required=True)
    library.add_argument("--output", required=True)
    library.add_argument("--glslang", default="glslangValidator")
    library.add_argument("--spirv-val", default="spirv-val")
    library.add_argument("--spirv-cross", default="spirv-cross")
    table = commands.add_parser("table")
    table.add_argument("--flavour", required=True, choices=["metal", "dx12"])
    table.add_argument("--function", required=True)
    table.add_argument("--output", required=True)
    table.add_argument("libraries", nargs="+")
    args = parser.parse_args()
    try:
        (build_library if args.command == "library" else build_table)(args)
    except BuildError as error:
        print(f"shader build: {error}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
