#include "PluginBase/Parameters/Custom/CustomParameterRegistration.h"

#include "PluginBase/Parameters/Custom/AE/ArbHandlerAE.h"
#include "PluginBase/Parameters/Custom/Gradient.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"
#include "PluginBase/Ramp.h"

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

// The settings of a custom type: its name, a maker of a new host handle holding its default
// value (owned by the caller) and its arbitrary-data handler.
template <class T>
UniquePtr<ParameterCustomSettings> MakeParameterCustomSettings(const char* typeName)
{
    auto settings = MakeUnique<ParameterCustomSettings>();
    settings->mTypeName = typeName;
    settings->mMakeDefaultValue = [] { return ArbHandlerAE<T>::Instance().Create(); };
    settings->mArbHandler = &ArbHandlerAE<T>::Instance();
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
                 [](const ParameterDescription&, const json&) { return MakeParameterCustomSettings<Ramp>("Ramp"); },
                 {}});
    manager.RegisterCustomParameter(
        "Gradient", {[](const ParameterDescription&, const json& entry) {
                         static_cast<void>(entry.at("colorIndex").get<int32_t>());
                         static_cast<void>(entry.at("showControlIndex").get<int32_t>());
                         return MakeInteractInfo(kGradientArea);
                     },
                     [](const ParameterDescription&, const json&) { return MakeParameterCustomSettings<Gradient>("Gradient"); },
                     [](ParametersManagerBase&, const ParameterDescription&, const json& entry) {
                         static_cast<void>(entry.at("colorIndex").get<int32_t>());
                         static_cast<void>(entry.at("showControlIndex").get<int32_t>());
                     }});
}

} // namespace qe
