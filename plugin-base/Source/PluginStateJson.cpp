// The JSON form of a plug-in state, used by state dumps and their replay.
#include "PluginBase/PluginStateJson.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Misc/GlmJson.h"
#include "PluginBase/Misc/JsonMember.h"
#include "PluginBase/Parameters/PackedParameters.h"
#include "PluginBase/Parameters/ParameterPacker.h"
#include "PluginBase/PluginState.h"

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace qe {

namespace {

// Names are held as JSON values and not as strings, so that an entry can also be null. The first
// entry is the fallback in both directions and must stay first.
template <class Enum, size_t N>
using NameTable = std::array<std::pair<Enum, nlohmann::json>, N>;

const NameTable<CameraType, 3>& CameraTypeNames()
{
    static const NameTable<CameraType, 3> names = {
        {{CameraType::None, "None"}, {CameraType::Perspective, "Perspective"}, {CameraType::Orthographic, "Orthographic"}}};
    return names;
}

// The value 4 is written as null, and null reads back as 4. Without that entry both would turn
// into the first entry, None.
const NameTable<LightType, 6>& LightTypeNames()
{
    static const NameTable<LightType, 6> names = {{{LightType::None, "None"},
                                                   {LightType::Parallel, "Parallel"},
                                                   {LightType::Spot, "Spot"},
                                                   {LightType::Point, "Point"},
                                                   {LightType::Ambient, "Ambient"},
                                                   {static_cast<LightType>(4), nullptr}}};
    return names;
}

const NameTable<LightFalloff, 3>& LightFalloffNames()
{
    static const NameTable<LightFalloff, 3> names = {{{LightFalloff::None, "None"},
                                                      {LightFalloff::Smooth, "Smooth"},
                                                      {LightFalloff::InverseSquareClamped, "InverseSquareClamped"}}};
    return names;
}

// A value outside its table writes the first entry's name, and a name outside the table reads as
// the first entry's value, so that a state dump written by another version still replays.
template <class Enum, size_t N>
void WriteName(nlohmann::json& json, Enum value, const NameTable<Enum, N>& names)
{
    const auto found = std::find_if(names.begin(), names.end(), [value](const auto& entry) { return entry.first == value; });
    json = (found != names.end() ? found : names.begin())->second;
}

template <class Enum, size_t N>
void ReadName(const nlohmann::json& json, Enum& value, const NameTable<Enum, N>& names)
{
    const auto found = std::find_if(names.begin(), names.end(), [&json](const auto& entry) { return entry.second == json; });
    value = (found != names.end() ? found : names.begin())->first;
}

// Takes both forms a flag has in a dump: DumpJson writes NeedCamera and NeedLights as booleans,
// but CameraToJson writes UseNukeParameters as the number it is stored as.
uint32_t ReadFlag(const nlohmann::json& json)
{
    if (json.is_boolean())
        return json.get<bool>() ? 1u : 0u;
    return GetJsonInteger<uint32_t>(json);
}

// The camera, made into `json` (null) where it stands.
void CameraToJson(const CameraInfo& camera, nlohmann::json& json)
{
    json = nlohmann::json::object();
    boundedjson::Put(json, "View", camera.mView);
    boundedjson::Put(json, "CameraType", camera.mCameraType);
    boundedjson::Put(json, "FocalLength", camera.mFocalLength);
    boundedjson::Put(json, "Near", camera.mNear);
    boundedjson::Put(json, "Far", camera.mFar);
    boundedjson::Put(json, "UseNukeParameters", camera.mUseNukeParameters);
    // The apertures are written only when the flag is set, and CameraFromJson reads them under the
    // same condition, so the two must change together.
    if (camera.mUseNukeParameters != 0) {
        boundedjson::Put(json, "HorizontalAperture", camera.mNuke.mHorizontalAperture);
        boundedjson::Put(json, "VerticalAperture", camera.mNuke.mVerticalAperture);
    }
}

CameraInfo CameraFromJson(const nlohmann::json& json)
{
    CameraInfo camera;
    camera.mView = ReadJsonMember(json, "View", [](const nlohmann::json& view) {
        // Calling at() with an index throws for anything but an array, so the matrix conversion
        // below is given only arrays.
        if (!view.is_array())
            (void)view.at(0); // the JSON library's type error
        return view.get<glm::mat4>();
    });
    camera.mCameraType = GetJsonMember<CameraType>(json, "CameraType");
    camera.mFocalLength = GetJsonMember<float>(json, "FocalLength");
    camera.mNear = GetJsonMember<float>(json, "Near");
    camera.mFar = GetJsonMember<float>(json, "Far");
    camera.mUseNukeParameters = ReadJsonMember(json, "UseNukeParameters", ReadFlag);
    if (camera.mUseNukeParameters != 0) {
        camera.mNuke.mHorizontalAperture = GetJsonMember<float>(json, "HorizontalAperture");
        camera.mNuke.mVerticalAperture = GetJsonMember<float>(json, "VerticalAperture");
    }
    return camera;
}

// A text part's value, put into `into` (null), which takes it whole from the document it was read into.
void TextPartToJson(const PluginStateUnpacker& unpacker, PluginStatePart::Type type, nlohmann::json& into)
{
    boundedjson::Document part =
        type == PluginStatePart::Type::PreDraw ? unpacker.GetPreDrawJson() : unpacker.GetDrawJson();
    into = part.TakeRoot();
}

void WriteTextPart(PluginState& state, PluginStatePart::Type type, const nlohmann::json& json)
{
    // Turned into text before the packer opens the part, so that a failing dump() leaves the slot
    // untouched. A JSON null is stored as the four characters "null", not as an empty part; both
    // read back as null.
    const std::string text = json.dump();
    PluginStatePacker packer(state, type);
    state.AppendBytes(text.data(), text.size());
}

// Accepts a binary value, as DumpJson makes it, or an object with a "bytes" array, which is how
// the JSON library prints a binary value as text. A dump can thus be replayed from memory or from
// a text file.
std::vector<uint8_t> ReadBytes(const nlohmann::json& json)
{
    if (json.is_binary())
        return json.get_binary();
    std::vector<uint8_t> bytes;
    for (const nlohmann::json& value : json.at("bytes")) {
        // The type is tested first, so that negative numbers, fractions and strings are refused
        // before the range is looked at: 255 passes, while 256 and -1 throw.
        if (!value.is_number_unsigned() || value.get<uint64_t>() > 255)
            QE_THROW(kErrInternalStructDamaged, "Draw binary byte {} is not in 0 to 255", value.dump());
        bytes.push_back(static_cast<uint8_t>(value.get<uint64_t>()));
    }
    return bytes;
}

} // namespace

// The JSON library finds these overloads by argument-dependent lookup, so they belong in the
// namespace of the enums. Without them it would by default write an enum as its number.
void to_json(nlohmann::json& json, CameraType type)
{
    WriteName(json, type, CameraTypeNames());
}

void from_json(const nlohmann::json& json, CameraType& type)
{
    ReadName(json, type, CameraTypeNames());
}

void to_json(nlohmann::json& json, LightType type)
{
    WriteName(json, type, LightTypeNames());
}

void from_json(const nlohmann::json& json, LightType& type)
{
    ReadName(json, type, LightTypeNames());
}

void to_json(nlohmann::json& json, LightFalloff falloff)
{
    WriteName(json, falloff, LightFalloffNames());
}

void from_json(const nlohmann::json& json, LightFalloff& falloff)
{
    ReadName(json, falloff, LightFalloffNames());
}

// The keys must stay the same as in from_json below; renaming one in both would still stop
// existing dumps from being replayed.
void to_json(nlohmann::json& json, const LightInfo& light)
{
    json = nlohmann::json::object();
    boundedjson::Put(json, "mColor", light.mColor);
    boundedjson::Put(json, "mPosition", light.mPosition);
    boundedjson::Put(json, "mDirection", light.mDirection);
    boundedjson::Put(json, "mType", light.mType);
    boundedjson::Put(json, "mIntensity", light.mIntensity);
    boundedjson::Put(json, "mConeAngle", light.mConeAngle);
    boundedjson::Put(json, "mConeFeather", light.mConeFeather);
    boundedjson::Put(json, "mFalloffType", light.mFalloffType);
    boundedjson::Put(json, "mFalloffStart", light.mFalloffStart);
    boundedjson::Put(json, "mFalloffDistance", light.mFalloffDistance);
    boundedjson::Put(json, "mConstantAttenuation", light.mConstantAttenuation);
    boundedjson::Put(json, "mLinearAttenuation", light.mLinearAttenuation);
    boundedjson::Put(json, "mQuadraticAttenuation", light.mQuadraticAttenuation);
}

void from_json(const nlohmann::json& json, LightInfo& light)
{
    light.mColor = GetJsonMember<glm::vec4>(json, "mColor");
    light.mPosition = GetJsonMember<glm::vec4>(json, "mPosition");
    light.mDirection = GetJsonMember<glm::vec4>(json, "mDirection");
    light.mType = GetJsonMember<LightType>(json, "mType");
    light.mIntensity = GetJsonMember<float>(json, "mIntensity");
    light.mConeAngle = GetJsonMember<float>(json, "mConeAngle");
    light.mConeFeather = GetJsonMember<float>(json, "mConeFeather");
    light.mFalloffType = GetJsonMember<LightFalloff>(json, "mFalloffType");
    light.mFalloffStart = GetJsonMember<float>(json, "mFalloffStart");
    light.mFalloffDistance = GetJsonMember<float>(json, "mFalloffDistance");
    light.mConstantAttenuation = GetJsonMember<float>(json, "mConstantAttenuation");
    light.mLinearAttenuation = GetJsonMember<float>(json, "mLinearAttenuation");
    light.mQuadraticAttenuation = GetJsonMember<float>(json, "mQuadraticAttenuation");
}

// A state's values grow with its project (its lights, its packs' arrays, its draw texts), and memory
// may run short while they are gathered: each is made in its place in a document, taken apart
// without allocating, until the whole is handed on.
nlohmann::json PluginStateUnpacker::DumpJson(const ParameterPacker& packer) const
{
    const PluginStateData& header = GetHeader();
    boundedjson::Document dump = boundedjson::Document::Holding(nlohmann::json::object());
    // The library keeps object members in a map by default, so references to members stay valid
    // while further keys are added.
    nlohmann::json& json = dump.Root();
    json["NeedCamera"] = header.mNeedCamera != 0;
    if (header.mNeedCamera != 0)
        CameraToJson(header.mCamera, json["Camera"]);
    json["NeedLights"] = header.mNeedLights != 0;
    if (header.mNeedLights != 0) {
        nlohmann::json& lights = json["Lights"] = nlohmann::json::array();
        // Each light starts as a null element already in the array and is filled there, so no
        // finished value has to be moved in.
        for (const LightInfo& light : GetLights())
            to_json(lights.emplace_back(), light);
    }
    const PluginStatePart packed = MakePart(PluginStatePart::Type::PackedParameters);
    // Naming the key creates it as null, and it stays null for an empty part, which the replay
    // takes as nothing to pack.
    nlohmann::json& packs = json["PackedParameters"];
    if (packed.mSize != 0)
        packer.DumpToJson(PackedParameters(packed), packs);
    TextPartToJson(*this, PluginStatePart::Type::PreDraw, json["PreDraw"]);
    TextPartToJson(*this, PluginStatePart::Type::Draw, json["Draw"]);
    const PluginStatePart binary = MakePart(PluginStatePart::Type::DrawBinary);
    // Made by conversion: the library's json::binary, cut short by a shortage, leaves a value that
    // its destruction reads through a null pointer.
    nlohmann::json& bytes = json["DrawBinary"];
    // Copies the bytes, so the result does not depend on the state's memory. An empty part gives
    // an empty binary value, not null.
    bytes = nlohmann::json::binary_t(std::vector<uint8_t>(binary.mData, binary.mData + binary.mSize));
    return dump.TakeRoot();
}

// Rebuilds the block part by part behind the header. Each packer must be closed before the next
// one opens, because its size is whatever was appended in between; the blocks around them see to
// that. The header is fetched anew for each access, since appending may move the buffer.
PluginState MakePluginStateFromJson(const nlohmann::json& json, const ParameterPacker& packer)
{
    PluginState state;
    state.GetHeader().mNeedCamera = static_cast<int32_t>(ReadJsonMember(json, "NeedCamera", ReadFlag));
    if (state.GetHeader().mNeedCamera != 0)
        state.GetHeader().mCamera = ReadJsonMember(json, "Camera", CameraFromJson);
    state.GetHeader().mNeedLights = static_cast<int32_t>(ReadJsonMember(json, "NeedLights", ReadFlag));
    if (state.GetHeader().mNeedLights != 0) {
        const auto lights = GetJsonMember<std::vector<LightInfo>>(json, "Lights");
        // Lights come first and so start right behind the header. After a text part, whose length
        // varies, they could miss the alignment GetLights requires.
        PluginStatePacker lightsPacker(state, PluginStatePart::Type::Lights);
        state.AppendBytes(lights.data(), lights.size() * sizeof(LightInfo));
    }
    ReadJsonMember(json, "PackedParameters", [&](const nlohmann::json& packed) {
        // Leaves the slot at size 0, as it was in a state whose dump holds null here.
        if (packed.is_null())
            return;
        PluginStatePacker packedPacker(state, PluginStatePart::Type::PackedParameters);
        packer.PackFromJson(packedPacker, packed);
    });
    // Both keys have to be present, even if null, since at() throws on a missing one.
    WriteTextPart(state, PluginStatePart::Type::PreDraw, json.at("PreDraw"));
    WriteTextPart(state, PluginStatePart::Type::Draw, json.at("Draw"));
    // Read in full before the part is opened, so that an invalid byte throws before the slot is
    // touched.
    const std::vector<uint8_t> bytes = ReadJsonMember(json, "DrawBinary", ReadBytes);
    {
        // Closed before the return, because its destructor writes the size into the header of
        // `state`, which may have been moved from once the result is made.
        PluginStatePacker binaryPacker(state, PluginStatePart::Type::DrawBinary);
        state.AppendBytes(bytes.data(), bytes.size());
    }
    return state;
}

} // namespace qe
