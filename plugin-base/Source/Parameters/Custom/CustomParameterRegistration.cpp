#include "PluginBase/Parameters/Custom/CustomParameterRegistration.h"

#include "PluginBase/Parameters/ParametersManagerBase.h"

#include <nlohmann/json.hpp>

namespace qe {
namespace {

using nlohmann::json;

// The area an editor takes in the effect controls, in pixels.
struct EditorArea {
    int32_t mWidth;
    int32_t mHeight;
};

constexpr EditorArea kRampArea{150, 140};
constexpr EditorArea kGradientArea{150, 50};

ParameterInteractInfo MakeInteractInfo(EditorArea area)
{
    ParameterInteractInfo info;
    info.mWidth = area.mWidth;
    info.mHeight = area.mHeight;
    info.mCreateEditor = false;
    return info;
}

std::unique_ptr<ParameterCustomSettings> MakeParameterCustomSettings(const char* typeName)
{
    auto settings = std::make_unique<ParameterCustomSettings>();
    settings->mTypeName = typeName;
    return settings;
}

} // namespace

void RegisterFrameworkCustomParameters(ParametersManagerBase& manager)
{
    manager.RegisterCustomParameter(
        "Ramp", {[](const ParameterDescription&, const json& entry) {
                     static_cast<void>(entry.at("showControlIndex").get<int32_t>());
                     return MakeInteractInfo(kRampArea);
                 },
                 [](const ParameterDescription&, const json&) { return MakeParameterCustomSettings("Ramp"); },
                 {}});
    manager.RegisterCustomParameter(
        "Gradient", {[](const ParameterDescription&, const json& entry) {
                         static_cast<void>(entry.at("colorIndex").get<int32_t>());
                         static_cast<void>(entry.at("showControlIndex").get<int32_t>());
                         return MakeInteractInfo(kGradientArea);
                     },
                     [](const ParameterDescription&, const json&) { return MakeParameterCustomSettings("Gradient"); },
                     [](ParametersManagerBase&, const ParameterDescription&, const json& entry) {
                         static_cast<void>(entry.at("colorIndex").get<int32_t>());
                         static_cast<void>(entry.at("showControlIndex").get<int32_t>());
                     }});
}

} // namespace qe
