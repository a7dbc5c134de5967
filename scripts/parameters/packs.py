"""The "packs" and "packJSFilenames" of the effect's description, and the script that defines
the packs' script objects.

The packs are constant-buffer layouts filled from parameter values; they refer to parameters
by description index, so they are built from the finished parameter list. A member names its
source by fullId (a model pack's by the fullId's suffix after "Model<n>_"); `None` marks a
member that the pack's script function fills."""

import json

from checks import check_packs

MODEL_COUNT = 10
PACK_SCRIPTS = ["Script/ProcessParameters.js", "Script/PackedParameters.js"]
RAMP_SIZE = 1024

# (offset, type, member, source fullId or None[, arraySize])
COMMON_CPP = [
    (0, "Int32", "renderSettings_maxSphericalHarmonics", "RenderSettings_maxSphericalHarmonics"),
    (4, "Float32", "renderSettings_clipPlaneNear", "RenderSettings_clipPlaneNear"),
    (8, "Float32", "renderSettings_clipPlaneFar", "RenderSettings_clipPlaneFar"),
    (12, "Bool", "_drawZDepthEnabled", "RenderSettings_drawZDepth_drawZDepthEnabled"),
    (16, "Float32", "_zDepthNear", "RenderSettings_drawZDepth_zDepthNear"),
    (20, "Float32", "_zDepthFar", "RenderSettings_drawZDepth_zDepthFar"),
    (24, "Int32", "debug_startSplatIndex", "Debug_startSplatIndex"),
    (28, "Int32", "debug_splatsCount", "Debug_splatsCount"),
]

MODEL_CONSTANTS = [
    (0, "Vec3", "crop_shape_halfSize", None),
    (16, "Vec3", "splatColor_shape_halfSize", None),
    (32, "Vec3", "splatOpacity_shape_halfSize", None),
    (48, "Vec3", "splatScale_shape_halfSize", None),
    (64, "Bool", "model_showModel", "showModel"),
    (68, "Bool", "model_crop_shape_enabled", "crop_shape_enabled"),
    (72, "Bool", "model_crop_shape_invert", "crop_shape_invert"),
    (76, "Int32", "model_crop_shape_type", "crop_shape_type"),
    (80, "Vec3", "model_crop_shape_center", "crop_shape_center"),
    (96, "Bool", "model_crop_yPlane_enabled", "crop_yPlane_enabled"),
    (100, "Float32", "model_crop_yPlane_altitude", "crop_yPlane_altitude"),
    (104, "Float32", "model_effects_colorGrading_brightness", "effects_colorGrading_brightness"),
    (108, "Float32", "model_effects_colorGrading_contrast", "effects_colorGrading_contrast"),
    (112, "Float32", "model_effects_colorGrading_temperature", "effects_colorGrading_temperature"),
    (116, "Float32", "model_effects_colorGrading_hue", "effects_colorGrading_hue"),
    (120, "Float32", "model_effects_colorGrading_saturation", "effects_colorGrading_saturation"),
    (124, "Float32", "model_effects_colorGrading_vibrance", "effects_colorGrading_vibrance"),
    (128, "Bool", "model_effects_splatColor_enabled", "effects_splatColor_enabled"),
    (132, "Int32", "model_effects_splatColor_blending", "effects_splatColor_blending"),
    (136, "Int32", "model_effects_splatColor_shape_type", "effects_splatColor_shape_type"),
    (144, "Vec3", "model_effects_splatColor_shape_center", "effects_splatColor_shape_center"),
    (160, "Float32", "model_effects_splatColor_shape_feather", "effects_splatColor_shape_feather"),
    (164, "Bool", "model_effects_splatOpacity_enabled", "effects_splatOpacity_enabled"),
    (168, "Float32", "model_effects_splatOpacity_minValue", "effects_splatOpacity_minValue"),
    (172, "Float32", "model_effects_splatOpacity_maxValue", "effects_splatOpacity_maxValue"),
    (176, "Int32", "model_effects_splatOpacity_shape_type", "effects_splatOpacity_shape_type"),
    (192, "Vec3", "model_effects_splatOpacity_shape_center", "effects_splatOpacity_shape_center"),
    (208, "Float32", "model_effects_splatOpacity_shape_feather", "effects_splatOpacity_shape_feather"),
    (212, "Bool", "model_effects_splatScale_enabled", "effects_splatScale_enabled"),
    (216, "Float32", "model_effects_splatScale_maxValue", "effects_splatScale_maxValue"),
    (220, "Int32", "model_effects_splatScale_shape_type", "effects_splatScale_shape_type"),
    (224, "Vec3", "model_effects_splatScale_shape_center", "effects_splatScale_shape_center"),
    (240, "Float32", "model_effects_splatScale_shape_feather", "effects_splatScale_shape_feather"),
]

MODEL_CPP = [
    (0, "Bool", "model_showPivot", "showPivot"),
    (16, "Vec3", "align_anchorPoint", "align_anchorPoint"),
    (32, "Float32", "align_scale", "align_scale"),
    (48, "Vec3", "align_rotation", "align_rotation"),
    (64, "Bool", "model_crop_shape_preview", "crop_shape_preview"),
    (68, "Bool", "model_effects_splatColor_shape_preview", "effects_splatColor_shape_preview"),
    (72, "Bool", "model_effects_splatOpacity_shape_preview", "effects_splatOpacity_shape_preview"),
    (76, "Bool", "model_effects_splatDisplacement_shape_preview", "effects_splatDisplacement_shape_preview"),
    (80, "Bool", "model_effects_splatScale_shape_preview", "effects_splatScale_shape_preview"),
    (84, "Bool", "model_effects_noise_shape_preview", "effects_noise_shape_preview"),
    (96, "Vec3", "transform_position", "transform_position"),
    (112, "Float32", "transform_scale", "transform_scale"),
    (116, "Bool", "transform_uniformScale", "transform_uniformScale"),
    (120, "Float32", "transform_xScale", "transform_xScale"),
    (124, "Float32", "transform_yScale", "transform_yScale"),
    (128, "Float32", "transform_zScale", "transform_zScale"),
    (144, "Vec3", "transform_rotation", "transform_rotation"),
]

NOISE_CONSTANTS = [
    (0, "Float32", "noise_seed", None),
    (16, "Vec3", "noise_amplitude", None),
    (32, "Vec4", "noise_scale", None),
    (48, "Vec3", "noise_shape_halfSize", None),
    (64, "Vec3", "displacement_scale", None),
    (80, "Vec3", "displacement_shape_halfSize", None),
    (96, "Bool", "displacement_enabled", "effects_splatDisplacement_enabled"),
    (112, "Vec3", "displacement_offset", "effects_splatDisplacement_offset"),
    (128, "Vec3", "displacement_rotation", "effects_splatDisplacement_rotation"),
    (144, "Int32", "displacement_shape_type", "effects_splatDisplacement_shape_type"),
    (160, "Vec3", "displacement_shape_center", "effects_splatDisplacement_shape_center"),
    (176, "Float32", "displacement_shape_feather", "effects_splatDisplacement_shape_feather"),
    (180, "Bool", "noise_enabled", "effects_noise_enabled"),
    (192, "Vec3", "noise_settings_offset", "effects_noise_settings_offset"),
    (208, "Float32", "noise_settings_evolution", "effects_noise_settings_evolution"),
    (212, "Int32", "noise_shape_type", "effects_noise_shape_type"),
    (224, "Vec3", "noise_shape_center", "effects_noise_shape_center"),
    (240, "Float32", "noise_shape_feather", "effects_noise_shape_feather"),
]

RAMPS = [
    (4096 * k, "Float32", "model_" + suffix, suffix, RAMP_SIZE)
    for k, suffix in enumerate([
        "effects_splatColor_ramp", "effects_splatOpacity_ramp", "effects_splatDisplacement_offsetRamp",
        "effects_splatDisplacement_scaleRamp", "effects_splatDisplacement_rotationRamp",
        "effects_splatScale_ramp", "effects_noise_ramp"])
]

GRADIENTS = [(0, "Vec4", "model_effects_splatColor_gradient", "effects_splatColor_gradient", RAMP_SIZE)]

# (name prefix, size in bytes, script function prefix or None, members), in pack order.
MODEL_PACKS = [
    ("ModelConstants", 256, "ProcessModel", MODEL_CONSTANTS),
    ("ModelCpp", 256, None, MODEL_CPP),
    ("NoiseConstants", 256, "ProcessNoiseConstants", NOISE_CONSTANTS),
    ("Ramps", 28672, None, RAMPS),
    ("Gradients", 16384, None, GRADIENTS),
]


def member(row, index_of) -> dict:
    offset, kind, name, source, *array = row
    entry = {"name": name, "offset": offset, "type": kind}
    if array:
        entry["arraySize"] = array[0]
    if source is not None:
        entry["sourceParameter"] = index_of(source)
    return entry


def pack(name: str, size: int, function, rows, index_of) -> dict:
    entry = {"name": name, "sizeInBytes": size}
    if function:
        entry["scriptFunction"] = function
    entry["members"] = [member(row, index_of) for row in rows]
    return entry


def build(parameters: list[dict]) -> list[dict]:
    """The pack layouts, in the order the packer fills them."""
    index_by_id = {entry["fullId"]: index for index, entry in enumerate(parameters)}
    packs = [pack("CommonCpp", 256, None, COMMON_CPP, index_by_id.__getitem__)]
    for prefix, size, function, rows in MODEL_PACKS:
        for model in range(1, MODEL_COUNT + 1):
            def index_of(suffix, model=model):
                return index_by_id[f"Model{model}_{suffix}"]
            packs.append(pack(f"{prefix}{model}", size, function and f"{function}{model}", rows, index_of))
    check_packs(packs, parameters)
    return packs


def script_indices(parameters: list[dict]) -> dict[str, int]:
    """fullId -> description index of every entry the scripts may read (not marked "QE")."""
    return {entry["fullId"]: index for index, entry in enumerate(parameters)
            if "QE" not in entry.get("skipAPI", [])}


ZERO_OF_TYPE = {"Bool": "false", "Int32": "0", "Float32": "0.0", "Vec3": "new vec3(0.0, 0.0, 0.0)",
                "Vec4": "new vec4(0.0, 0.0, 0.0, 0.0)"}


def zero_value(entry: dict) -> str:
    if "arraySize" in entry:
        count = entry["arraySize"] * (4 if entry["type"] == "Vec4" else 1)
        if entry["type"] not in ("Float32", "Vec4"):
            raise ValueError(f"no script array for {entry['type']} member {entry['name']}")
        return f"new Float32Array({count})"
    return ZERO_OF_TYPE[entry["type"]]


def packed_parameters_script(parameters: list[dict]) -> str:
    """The text of "Script/PackedParameters.js": one global object per pack, the parameter index
    table and the popup value tables (ES5, for the embedded engine)."""
    lines = ["// Generated by scripts/parameters/generate.py from the parameter description; do not edit.", ""]
    for entry in build(parameters):
        lines.append(f"var {entry['name']} = {{")
        members = [f"    {m['name']}: {zero_value(m)}" for m in entry["members"]]
        lines.append(",\n".join(members))
        lines.append("};")
    lines.append("")
    lines.append("var ParamInd = {")
    indices = script_indices(parameters)
    lines.append(",\n".join(f"    {json.dumps(name)}: {index}" for name, index in indices.items()))
    lines.append("};")
    lines.append("")
    lines.append("var Shape = { Sphere: 0, Box: 1 };")
    lines.append("var Blending = { Normal: 0, Add: 1, Multiply: 2 };")
    return "\n".join(lines) + "\n"
