"""Checks of the generated "parameters" list against the counts the effect is known to have.
Any mismatch stops the build: the description is data the whole plug-in relies on."""

from collections import Counter

# In this host the interface and the application are both named "AE"; the shipped build is "Release".
HOST = "AE"
CONFIGURATION = "Release"


class DescriptionError(Exception):
    pass


def expect(what: str, actual, expected) -> None:
    if actual != expected:
        raise DescriptionError(f"{what}: {actual!r}, expected {expected!r}")


def skip_reasons(entry: dict) -> list[str]:
    """Why an entry gets no host parameter in this host (empty when it gets one)."""
    reasons = []
    if HOST in entry.get("skipAPI", []):
        reasons.append("skipAPI")
    if "skipEditor" in entry and skipped_by_editor(entry["skipEditor"] or []):
        reasons.append("skipEditor")
    if CONFIGURATION in entry.get("skipConfigs", []):
        reasons.append("skipConfigs")
    if entry["control"] == "OutputDepth":
        reasons.append("OutputDepth")
    return reasons


def skipped_by_editor(names: list[str]) -> bool:
    negated = [name[1:] for name in names if name.startswith("!")]
    plain = [name for name in names if not name.startswith("!")]
    if HOST in negated:
        return False
    if plain:
        return HOST in plain
    return True


def host_indices(entry: dict) -> int:
    return 3 if entry["control"] == "Angle3D" else 1


def all_ids(entry: dict):
    yield entry["uniqueID"]
    for key in ("xyControl", "xControl", "yControl", "zControl"):
        if key in entry:
            yield entry[key]["uniqueID"]


def check(entries: list[dict]) -> None:
    expect("input entry", entries[0]["control"], "SourceClip")
    own = entries[1:]
    expect("entries", len(own), 1531)
    controls = Counter(entry["control"] for entry in own)
    expect("controls", dict(controls), {
        "FloatSlider": 580, "Checkbox": 262, "GroupBegin": 154, "GroupEnd": 154, "Point3": 103,
        "Custom": 80, "Popup": 70, "Button": 63, "Angle3D": 31, "IntSlider": 13, "FilePath": 10,
        "Color": 10, "OutputDepth": 1})
    expect("custom types", dict(Counter(e["valueType"] for e in own if e["control"] == "Custom")),
           {"Ramp": 70, "Gradient": 10})

    ids = [unique_id for entry in own for unique_id in all_ids(entry)]
    expect("unique ids", len(ids), 2036)
    expect("distinct unique ids", len(set(ids)), 2036)
    expect("unique id range", (min(ids) >= 1, max(ids) <= 2208), (True, True))
    expect("input id is not the effect's", entries[0]["uniqueID"] in ids, False)

    reasons = Counter(reason for entry in own for reason in skip_reasons(entry)[:1])
    expect("skipped", dict(reasons), {"skipAPI": 98, "skipEditor": 5, "skipConfigs": 6, "OutputDepth": 1})
    expect("host indices after the input",
           sum(host_indices(e) for e in own if not skip_reasons(e)), 1481)

    check_flags(own)
    check_groups(entries)
    check_references(entries)
    check_examples(entries)
    for entry in own:
        if len(entry["fullName"].encode()) > 31:
            raise DescriptionError(f"name longer than the host takes: {entry['fullName']}")


def check_flags(own: list[dict]) -> None:
    def count(flag, control=None, key=None):
        found = 0
        for entry in own:
            target = entry.get(key) if key else entry
            if target and (control is None or target["control"] == control):
                found += flag in target.get("flags", [])
        return found

    expect("DisplayPercent", count("DisplayPercent", "FloatSlider"), 470)
    expect("XCoordinate", count("XCoordinate", "FloatSlider"), 76)
    expect("YCoordinate", count("YCoordinate", "FloatSlider"), 10)
    expect("xControl XCoordinate", count("XCoordinate", key="xControl"),
           sum(e["control"] == "Point3" for e in own))
    expect("SerializeAbsoluteCoordinate", count("SerializeAbsoluteCoordinate", "Point3"), 20)
    for control in ("Checkbox", "Color", "FilePath", "Popup"):
        expect(f"ReceiveOnChangeEvent {control}", count("ReceiveOnChangeEvent", control), 10)
        expect(f"NotAnimatable {control}", count("NotAnimatable", control), 10)
    expect("ExpandedAtStart openers", count("ExpandedAtStart", "GroupBegin"), 10)
    expect("ExpandedAtStart closers", count("ExpandedAtStart", "GroupEnd"), 10)


def check_groups(entries: list[dict]) -> None:
    """Openers and closers pair up, and a closer bears its opener's path and name."""
    stack = []
    for index, entry in enumerate(entries):
        if entry["control"] == "GroupBegin":
            stack.append(entry)
        elif entry["control"] == "GroupEnd":
            opener = stack.pop()
            expect(f"closer at {index}", (entry["fullId"], entry["fullName"]),
                   (opener["fullId"] + "_groupEnd", opener["fullName"]))
    expect("open groups", stack, [])
    for model in range(1, 11):
        first = 150 * (model - 1) + 1
        expect(f"model {model} opener", entries[first]["fullId"], f"Model{model}")
        expect(f"model {model} closer", entries[first + 149]["fullId"], f"Model{model}_groupEnd")


def check_references(entries: list[dict]) -> None:
    """Editor checkboxes and gradient colours are found where the custom entries point."""
    for index, entry in enumerate(entries):
        if entry["control"] != "Custom":
            continue
        expect(f"showControlIndex of {entry['fullId']}", entries[entry["showControlIndex"]]["control"], "Checkbox")
        if entry["valueType"] == "Gradient":
            expect(f"colorIndex of {entry['fullId']}", entries[entry["colorIndex"]]["control"], "Color")


def check_examples(entries: list[dict]) -> None:
    """A few entries whose values are known independently of the tables' layout."""
    def at(model, offset):
        return entries[150 * (model - 1) + 1 + offset]

    expect("group 6 opener id", at(6, 0)["uniqueID"], 876)
    expect("group 6 closer id", at(6, 149)["uniqueID"], 1023)
    expect("group 7 opener id", at(7, 0)["uniqueID"], 1024)
    expect("group 10 position xy id", at(10, 136)["xyControl"]["uniqueID"], 2136)
    expect("group 3 ramp editor index", at(3, 41)["showControlIndex"], 343)
    expect("group 7 seed", (at(7, 121)["fullId"], at(7, 121)["fullName"], at(7, 121)["control"]),
           ("Model7_effects_noise_settings_seed", "7 Noise Seed", "IntSlider"))
    expect("max spherical harmonics", entries[1516]["fullId"], "RenderSettings_maxSphericalHarmonics")
    expect("export", entries[1525]["fullId"], "Export")


MEMBER_BYTES = {"Bool": 4, "Int32": 4, "Float32": 4, "Vec2": 8, "Vec3": 16, "Vec4": 16, "Mat4x4": 64}
SOURCE_CONTROLS = {"Bool": {"Checkbox"}, "Int32": {"Popup", "IntSlider"}, "Float32": {"FloatSlider", "Custom"},
                   "Vec3": {"Point3", "Angle3D"}, "Vec4": {"Custom"}}


def check_packs(packs: list[dict], parameters: list[dict]) -> None:
    """The pack list as the effect's readers and shaders expect it: 51 packs, 564 bytes of names,
    a part of 460,700 bytes, members inside their packs, vectors on 16-byte boundaries and
    sources of a control that can feed the member's type."""
    expect("pack count", len(packs), 51)
    expect("pack names", len({p["name"] for p in packs}), 51)
    names = sum(len(p["name"].encode()) for p in packs)
    expect("bytes of pack names", names, 564)
    expect("first pack offset", 8 + 32 * len(packs) + names, 2204)
    expect("packed part size", 8 + 32 * len(packs) + names + sum(p["sizeInBytes"] for p in packs), 460700)
    counts = Counter(len(p["members"]) for p in packs)
    expect("member counts", sorted(counts.items()), [(1, 10), (7, 10), (8, 1), (17, 10), (18, 10), (33, 10)])
    for p in packs:
        for m in p["members"]:
            size = MEMBER_BYTES[m["type"]] * max(m.get("arraySize", 0), 1)
            if m["offset"] + size > p["sizeInBytes"]:
                raise DescriptionError(f"{p['name']}.{m['name']} lies outside its pack")
            if m["type"] in ("Vec3", "Vec4") and m["offset"] % 16:
                raise DescriptionError(f"{p['name']}.{m['name']} is not on a 16-byte boundary")
            if "sourceParameter" in m:
                control = parameters[m["sourceParameter"]]["control"]
                if control not in SOURCE_CONTROLS[m["type"]]:
                    raise DescriptionError(f"{p['name']}.{m['name']} cannot take a {control}")
