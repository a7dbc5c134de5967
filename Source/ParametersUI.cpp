/*
 * Sets which controls are visible from the current values of their switches. Every model slot is
 * handled alike, through its group index plus a fixed offset, and the camera follows at the end.
 */
#include "ParametersUI.h"

#include "Parameters.h"

#include "PluginBase/Parameters/ParameterProperties.h"
#include "PluginBase/Parameters/ParameterValueGetter.h"

namespace {

// Shows the three sliders that follow a uniform-scale checkbox exactly when it is off.
void ShowAxisScales(const qe::ParameterCurrentValueGetter& getter, qe::ParameterProperties& properties,
                    int32_t uniformScale)
{
    const bool show = !getter.GetBool(uniformScale);
    // Relies on the three axis sliders coming directly after their checkbox in the description;
    // putting a parameter between them would hide the wrong control.
    for (int32_t axis = 1; axis <= 3; ++axis)
        properties.Show(getter.GetDescriptions().GetDesc(uniformScale + axis), show);
}

} // namespace

void UpdateParametersUI(const qe::ParameterCurrentValueGetter& getter, qe::ParameterProperties& properties)
{
    for (int32_t model = 1; model <= kModelCount; ++model) {
        ShowAxisScales(getter, properties, ModelGroupIndex(model, ModelOffset::effects_splatDisplacement_uniformScale));
        ShowAxisScales(getter, properties, ModelGroupIndex(model, ModelOffset::transform_uniformScale));
    }
    const auto& descriptions = getter.GetDescriptions();
    // An index of -1 marks a parameter that has no host control, so it is neither read nor shown.
    if (descriptions.GetDesc(ParameterIndex::Camera_useTarget).mParameterIndex != -1) {
        properties.Show(descriptions.GetDesc(ParameterIndex::Camera_target),
                        getter.GetBool(ParameterIndex::Camera_useTarget));
    }
}
