// The JSON form of a plug-in state, used by state dumps and their replay.
#include "PluginBase/PluginStateJson.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Misc/GlmJson.h"
#include "PluginBase/Misc/JsonMember.h"
#include "PluginBase/Parameters/PackedParameters.h"
#include "PluginBase/Parameters/ParameterPacker.h"
#include "PluginBase/PluginState.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace qe {

namespace {

template <class Enum, size_t N>
using NameTable = std::array<std::pair<Enum, nlohmann::json>, N>;

const NameTable<CameraType, 3>& CameraTypeNames()
{
    static const NameTable<CameraType, 3> names = {
        {{CameraType::None, "None"}, {CameraType::Perspective, "Perspective"}, {CameraType::Orthographic, "Orthographic"}}};
    return names;
}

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

uint32_t ReadFlag(const nlohmann::json& json)
{
    if (json.is_boolean())
        return json.get<bool>() ? 1u : 0u;
    return GetJsonInteger<uint32_t>(json);
}

nlohmann::json CameraToJson(const CameraInfo& camera)
{
    nlohmann::json json = {{"View", camera.mView},   {"CameraType", camera.mCameraType},
                           {"FocalLength", camera.mFocalLength}, {"Near", camera.mNear},
                           {"Far", camera.mFar},     {"UseNukeParameters", camera.mUseNukeParameters}};
    if (camera.mUseNukeParameters != 0) {
        json["HorizontalAperture"] = camera.mNuke.mHorizontalAperture;
        json["VerticalAperture"] = camera.mNuke.mVerticalAperture;
    }
    return json;
}

CameraInfo CameraFromJson(const nlohmann::json& json)
{
    CameraInfo camera;
    camera.mView = ReadJsonMember(json, "View", [](const nlohmann::json& view) {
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

nlohmann::json TextPartToJson(const PluginStateUnpacker& unpacker, PluginStatePart::Type type)
{
    return type == PluginStatePart::Type::PreDraw ? unpacker.GetPreDrawJson() : unpacker.GetDrawJson();
}

void WriteTextPart(PluginState& state, PluginStatePart::Type type, const nlohmann::json& json)
{
    const std::string text = json.dump();
    PluginStatePacker packer(state, type);
    state.AppendBytes(text.data(), text.size());
}

std::vector<uint8_t> ReadBytes(const nlohmann::json& json)
{
    if (json.is_binary())
        return json.get_binary();
    std::vector<uint8_t> bytes;
    for (const nlohmann::json& value : json.at("bytes")) {
        if (!value.is_number_unsigned() || value.get<uint64_t>() > 255)
            QE_THROW(kErrInternalStructDamaged, "Draw binary byte {} is not in 0 to 255", value.dump());
        bytes.push_back(static_cast<uint8_t>(value.get<uint64_t>()));
    }
    return bytes;
}

} // namespace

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

void to_json(nlohmann::json& json, const LightInfo& light)
{
    json = {{"mColor", light.mColor},
            {"mPosition", light.mPosition},
            {"mDirection", light.mDirection},
            {"mType", light.mType},
            {"mIntensity", light.mIntensity},
            {"mConeAngle", light.mConeAngle},
            {"mConeFeather", light.mConeFeather},
            {"mFalloffType", light.mFalloffType},
            {"mFalloffStart", light.mFalloffStart},
            {"mFalloffDistance", light.mFalloffDistance},
            {"mConstantAttenuation", light.mConstantAttenuation},
            {"mLinearAttenuation", light.mLinearAttenuation},
            {"mQuadraticAttenuation", light.mQuadraticAttenuation}};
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

nlohmann::json PluginStateUnpacker::DumpJson(const ParameterPacker& packer) const
{
    const PluginStateData& header = GetHeader();
    nlohmann::json json = nlohmann::json::object();
    json["NeedCamera"] = header.mNeedCamera != 0;
    if (header.mNeedCamera != 0)
        json["Camera"] = CameraToJson(header.mCamera);
    json["NeedLights"] = header.mNeedLights != 0;
    if (header.mNeedLights != 0) {
        nlohmann::json lights = nlohmann::json::array();
        for (const LightInfo& light : GetLights())
            lights.push_back(light);
        json["Lights"] = std::move(lights);
    }
    const PluginStatePart packed = MakePart(PluginStatePart::Type::PackedParameters);
    json["PackedParameters"] = packed.mSize == 0 ? nlohmann::json() : packer.DumpToJson(PackedParameters(packed));
    json["PreDraw"] = TextPartToJson(*this, PluginStatePart::Type::PreDraw);
    json["Draw"] = TextPartToJson(*this, PluginStatePart::Type::Draw);
    const PluginStatePart binary = MakePart(PluginStatePart::Type::DrawBinary);
    json["DrawBinary"] = nlohmann::json::binary(std::vector<uint8_t>(binary.mData, binary.mData + binary.mSize));
    return json;
}

PluginState MakePluginStateFromJson(const nlohmann::json& json, const ParameterPacker& packer)
{
    PluginState state;
    state.GetHeader().mNeedCamera = static_cast<int32_t>(ReadJsonMember(json, "NeedCamera", ReadFlag));
    if (state.GetHeader().mNeedCamera != 0)
        state.GetHeader().mCamera = ReadJsonMember(json, "Camera", CameraFromJson);
    state.GetHeader().mNeedLights = static_cast<int32_t>(ReadJsonMember(json, "NeedLights", ReadFlag));
    if (state.GetHeader().mNeedLights != 0) {
        const auto lights = GetJsonMember<std::vector<LightInfo>>(json, "Lights");
        PluginStatePacker lightsPacker(state, PluginStatePart::Type::Lights);
        state.AppendBytes(lights.data(), lights.size() * sizeof(LightInfo));
    }
    ReadJsonMember(json, "PackedParameters", [&](const nlohmann::json& packed) {
        if (packed.is_null())
            return;
        PluginStatePacker packedPacker(state, PluginStatePart::Type::PackedParameters);
        packer.PackFromJson(packedPacker, packed);
    });
    WriteTextPart(state, PluginStatePart::Type::PreDraw, json.at("PreDraw"));
    WriteTextPart(state, PluginStatePart::Type::Draw, json.at("Draw"));
    const std::vector<uint8_t> bytes = ReadJsonMember(json, "DrawBinary", ReadBytes);
    {
        PluginStatePacker binaryPacker(state, PluginStatePart::Type::DrawBinary);
        state.AppendBytes(bytes.data(), bytes.size());
    }
    return state;
}

} // namespace qe
