"""Builds the "parameters" list of the effect's description from the tables of
`effect_parameters.py`, and checks it against the counts the effect is known to have."""

import re

import effect_parameters as tables
from checks import check

MODEL_COUNT = 10
GROUP_SIZE = 150
# Description index of the first entry of model group 1 (index 0 is the input layer).
FIRST_MODEL_INDEX = 1

RAMP_DEFAULT = {"interpolation": 0, "keys": [[0.0, 1.0], [1.0, 0.0]], "type": 0}
GRADIENT_DEFAULT = {"keys": [[0.0, {"color": [1.0, 1.0, 1.0], "type": 1}],
                             [1.0, {"color": [1.0, 1.0, 1.0], "type": 1}]]}

# The group offsets of the Point3 and Angle3D entries of a model group, in order; their ids
# form series of their own.
POINT3_OFFSETS = [o for o, control, *_ in tables.MODEL_GROUP if control == "Point3"]
ANGLE3D_OFFSETS = [o for o, control, *_ in tables.MODEL_GROUP if control == "Angle3D"]
COLOR_GRADING_OFFSETS = range(28, 36)

FLOAT_KEYS = {"validMin", "validMax", "displayMin", "displayMax", "defaultRed", "defaultGreen",
              "defaultBlue"}
INT_KEYS = {"precision"}
LIST_KEYS = {"enum", "skipAPI", "skipEditor", "skipConfigs"}


def model_index(model: int, offset: int) -> int:
    """Description index of a group offset of a model group (models counted from 1)."""
    return GROUP_SIZE * (model - 1) + FIRST_MODEL_INDEX + offset


def parse_settings(text: str) -> list[tuple[str, str]]:
    """Splits a settings text into (key, value text) items, kinds expanded."""
    items = []
    for item in (part.strip() for part in text.split(";")):
        if not item:
            continue
        if item in tables.SETTING_KINDS:
            items.extend(parse_settings(tables.SETTING_KINDS[item]))
            continue
        key, _, value = item.partition(" ")
        items.append((key, value.strip()))
    return items


def parse_names(value: str) -> list[str]:
    """'"A", "B"' -> ["A", "B"]; an empty text "" gives [""]."""
    names = re.findall(r'"([^"]*)"', value)
    if not names and value:
        raise ValueError(f"names expected in {value!r}")
    return names


def number(control: str, key: str, value: str):
    if key in INT_KEYS or (control in ("IntSlider", "Popup") and key != "precision"):
        return int(value)
    return float(value)


class EntryBuilder:
    """Turns one table row into a description entry."""

    def __init__(self, index_of_offset=None):
        # Maps "@N" and "@next" to description indices (model groups only).
        self.index_of_offset = index_of_offset

    def entry(self, control, full_id, full_name, ids, settings, index):
        entry = names(control, full_id, full_name, ids[0])
        for key, value in parse_settings(settings):
            self.apply(entry, control, key, value, index)
        if control == "Point3":
            add_point_controls(entry, ids[1:])
        elif control == "Angle3D":
            add_rotation_controls(entry, ids[1:])
        return entry

    def apply(self, entry, control, key, value, index):
        if key == "flags":
            entry.setdefault("flags", []).extend(name.strip() for name in value.split(","))
        elif key in LIST_KEYS:
            entry[key] = {"value": parse_names(value)} if key == "enum" else parse_names(value)
        elif key == "label":
            entry["label"] = {"value": parse_names(value)[0]}
        elif key == "default":
            if value in ("true", "false"):
                entry["default"] = {"value": value == "true"}
            else:
                entry["default"] = {"value": number(control, key, value)}
        elif key in ("defaultCameraOffset", "defaultCameraPosition"):
            entry[key] = {"value": value == "true"}
        elif key == "valueType":
            entry["valueType"] = value
        elif key == "rampDefault":
            entry["default"] = RAMP_DEFAULT
        elif key == "gradientDefault":
            entry["default"] = GRADIENT_DEFAULT
        elif key in ("showControlIndex", "colorIndex"):
            entry[key] = self.resolve(value, index)
        elif key in FLOAT_KEYS or key in INT_KEYS:
            entry[key] = {"value": number(control, key, value)}
        else:
            raise ValueError(f"unknown setting {key!r} of {entry['fullId']}")

    def resolve(self, value, index):
        if value == "@next":
            return index + 1
        if value.startswith("@") and self.index_of_offset:
            return self.index_of_offset(int(value[1:]))
        raise ValueError(f"cannot resolve {value!r}")


def names(control, full_id, full_name, unique_id):
    return {"control": control, "fullId": full_id, "fullName": full_name, "hint": full_name,
            "scriptName": full_id, "uniqueID": unique_id}


def add_point_controls(entry, ids):
    xy, x, y, z = ids
    entry["xyControl"] = names("Point2", entry["fullId"] + "XY", entry["fullName"] + " XY", xy)
    for key, axis, unique_id in (("xControl", "X", x), ("yControl", "Y", y), ("zControl", "Z", z)):
        control = names("FloatSlider", entry["fullId"] + axis, entry["fullName"] + " " + axis, unique_id)
        control.update({"flags": [axis + "Coordinate"], "displayMin": {"value": 0.0},
                        "displayMax": {"value": 1.0}, "precision": {"value": 1}})
        entry[key] = control


def add_rotation_controls(entry, ids):
    head, _, last = entry["fullId"].rpartition("_")
    if last != "rotation" or not entry["fullName"].endswith("Rotation"):
        raise ValueError(f"an Angle3D is named ..._rotation: {entry['fullId']}")
    for key, axis, unique_id in zip(("xControl", "yControl", "zControl"), "XYZ", ids):
        full_id = f"{head}_{axis.lower()}Rotation" if head else f"{axis.lower()}Rotation"
        full_name = entry["fullName"][:-len("Rotation")] + f"{axis} Rotation"
        entry[key] = names("Angle", full_id, full_name, unique_id)


def model_ids(model: int) -> dict[int, tuple]:
    """The unique ids of a model group by offset, in the form `EntryBuilder.entry` takes."""
    main = main_series(model)
    ids = {}
    position = 0
    for offset, control, *_ in tables.MODEL_GROUP:
        if offset in COLOR_GRADING_OFFSETS:
            continue
        if control == "Angle3D":
            ids[offset] = [None] + main[position:position + 3]
            position += 3
        else:
            ids[offset] = [main[position]]
            position += 1
    assert position == len(main) == 148
    n = model - 1
    for offset, first in zip(ANGLE3D_OFFSETS, (2168 + n, 2178 + 2 * n, 2179 + 2 * n)):
        ids[offset][0] = first
    for k, offset in enumerate((28, 29, 30, 33, 32, 34, 35)):
        ids[offset] = [1616 + 7 * n + k]
    ids[31] = [1686 + n]
    for j, offset in enumerate(POINT3_OFFSETS):
        xyz = 1734 + 30 * n + 3 * j
        ids[offset] += [2037 + 10 * n + j, xyz, xyz + 1, xyz + 2]
    return {offset: tuple(value) for offset, value in ids.items()}


def main_series(model: int) -> list[int]:
    if model >= 6:
        first = 876 + 148 * (model - 6)
        return list(range(first, first + 148))
    ids = []
    for count, firsts in tables.MAIN_SERIES_BLOCKS_1_TO_5:
        ids.extend(range(firsts[model - 1], firsts[model - 1] + count))
    return ids


def model_group(model: int) -> list[dict]:
    builder = EntryBuilder(lambda offset: model_index(model, offset))
    ids = model_ids(model)
    entries = []
    for offset, control, suffix, full_name, settings in tables.MODEL_GROUP:
        full_id = f"Model{model}" + (f"_{suffix}" if suffix else "")
        if full_name.startswith("1 "):
            full_name = f"{model} " + full_name[2:]
        elif full_name == "Model 1":
            full_name = f"Model {model}"
        entries.append(builder.entry(control, full_id, full_name, ids[offset], settings,
                                     model_index(model, offset)))
    return entries


def build() -> list[dict]:
    """The whole "parameters" list, in description order."""
    builder = EntryBuilder()
    entries = [builder.entry(*tables.INPUT_ENTRY, 0)]
    for model in range(1, MODEL_COUNT + 1):
        entries.extend(model_group(model))
    for row in tables.TRAILING:
        entries.append(builder.entry(*row, len(entries)))
    check(entries)
    return entries
