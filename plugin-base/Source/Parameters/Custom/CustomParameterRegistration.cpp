/*
 * Registers the "Ramp" and "Gradient" parameter types with a parameters manager. Each registration
 * supplies a callback that describes the editor, one that makes the type's settings, and a linking
 * step, which is empty for Ramp. The callbacks get the parameter's JSON entry and copy the indexes
 * they need out of it, because the editors and handlers they make run later. For Gradient, the
 * linking step ties the active key to a separate Color parameter when the manager has no colour
 * picker.
 */
#include "PluginBase/Parameters/Custom/CustomParameterRegistration.h"

#include "PluginBase/Parameters/Custom/AE/ArbHandlerAE.h"
#include "PluginBase/Parameters/Custom/Gradient.h"
#include "PluginBase/Parameters/Custom/GradientInteract.h"
#include "PluginBase/Parameters/Custom/RampInteract.h"
#include "PluginBase/Parameters/ParameterProperties.h"
#include "PluginBase/Parameters/ParameterValueGetter.h"
#include "PluginBase/Parameters/ParameterValueSetter.h"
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

// The create function is only stored here. It runs later with the parameter's description index,
// so whatever it captures has to stay valid until then.
ParameterInteractInfo MakeInteractInfo(EditorArea area, std::function<UniquePtr<InteractBase>(int32_t)> create)
{
    ParameterInteractInfo info;
    info.mCreateInteract = std::move(create);
    info.mWidth = area.mWidth;
    info.mHeight = area.mHeight;
    info.mCreateEditor = false;
    return info;
}

// Without a colour picker the gradient's active key follows its Color parameter, which is shown
// with the editor.
void LinkGradientColor(ParametersManagerBase& manager, const ParameterDescription& description, const json& entry)
{
    // Both indexes are read before the picker check, so an entry without them throws whether or
    // not there is a colour picker.
    const int32_t colorIndex = entry.at("colorIndex").get<int32_t>();
    const int32_t showIndex = entry.at("showControlIndex").get<int32_t>();
    if (manager.HasColorPicker())
        return;
    // The lambdas below capture plain integers, not the description or the entry, since both
    // references may be gone by the time a handler runs.
    const int32_t gradientIndex = description.mDescriptionIndex;
    manager.RegisterParameterChangedHandler(
        colorIndex, [gradientIndex, colorIndex](const ParameterCurrentValueGetter& getter,
                                                const ParameterValueSetter& setter, int32_t) {
            GradientInteract::OnColorChanged(getter, setter, gradientIndex, colorIndex);
        });
    manager.RegisterUIFunction(
        [gradientIndex, colorIndex, showIndex](const ParameterCurrentValueGetter& getter, ParameterProperties& properties) {
            GradientInteract::OnUpdateColorUI(getter, properties, gradientIndex, colorIndex, showIndex);
        });
}

// The settings of a custom type: its name, a maker of a new host handle holding its default
// value (owned by the caller) and its arbitrary-data handler.
template <class T>
UniquePtr<ParameterCustomSettings> MakeParameterCustomSettings(const char* typeName)
{
    auto settings = MakeUnique<ParameterCustomSettings>();
    settings->mTypeName = typeName;
    settings->mMakeDefaultValue = [] { return ArbHandlerAE<T>::Instance().Create(); };
    // The settings point at the handler instance without owning it. Default values come from this
    // same instance, so a handle is made and handled by the same type's code.
    settings->mArbHandler = &ArbHandlerAE<T>::Instance();
    return settings;
}

} // namespace

void RegisterFrameworkCustomParameters(ParametersManagerBase& manager)
{
    manager.RegisterCustomParameter(
        "Ramp", {[](const ParameterDescription&, const json& entry) {
                     const int32_t showIndex = entry.at("showControlIndex").get<int32_t>();
                     // The show index is captured by value because the entry may no longer exist
                     // when the editor is made.
                     return MakeInteractInfo(kRampArea, [showIndex](int32_t descriptionIndex) -> UniquePtr<InteractBase> {
                         return MakeUnique<RampInteract>(descriptionIndex, showIndex);
                     });
                 },
                 [](const ParameterDescription&, const json&) { return MakeParameterCustomSettings<Ramp>("Ramp"); },
                 {}});
    manager.RegisterCustomParameter(
        "Gradient",
        {[&manager](const ParameterDescription&, const json& entry) {
             const int32_t colorIndex = entry.at("colorIndex").get<int32_t>();
             const int32_t showIndex = entry.at("showControlIndex").get<int32_t>();
             const bool hasColorPicker = manager.HasColorPicker();
             return MakeInteractInfo(kGradientArea, [colorIndex, showIndex, hasColorPicker](
                                                        int32_t descriptionIndex) -> UniquePtr<InteractBase> {
                 return MakeUnique<GradientInteract>(descriptionIndex, colorIndex, showIndex, hasColorPicker);
             });
         },
         [](const ParameterDescription&, const json&) { return MakeParameterCustomSettings<Gradient>("Gradient"); },
         &LinkGradientColor});
}

} // namespace qe
