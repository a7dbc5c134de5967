/*
 * Keeps visibility, enabled state and label in memory for each control, starting out visible,
 * enabled and labelled with the full name. The constructor registers the controls under their
 * unique IDs, and the methods below then read or change those entries. They use at(), so a
 * description that was not registered throws instead of getting a silent default.
 */
#include "PluginBase/Parameters/ParameterInitialProperties.h"

#include "PluginBase/Parameters/ParametersManagerBase.h"

namespace qe {

ParameterInitialProperties::ParameterInitialProperties(const ParametersManagerBase& manager)
    : ParameterProperties(manager), mSettings(manager.GetDescriptions().size())
{
    // If an ID comes up twice, emplace keeps the first entry.
    const auto add = [this](const ParameterDescription& description) {
        mSettings.emplace(description.mUniqueID, Settings{true, true, description.mFullName});
    };
    for (const auto& description : manager.GetDescriptions()) {
        add(description);
        // The parts of composite controls live in the composite's settings and have IDs of their
        // own, so they need entries too. A Point3 registers its four parts whatever its mode.
        if (description.mControl == ControlType::Angle3D) {
            const auto& settings = description.GetSettings<ParameterAngle3DSettings>();
            add(settings.mX);
            add(settings.mY);
            add(settings.mZ);
        } else if (description.mControl == ControlType::Point3) {
            const auto& settings = description.GetSettings<ParameterPoint3Settings>();
            add(settings.mXY);
            add(settings.mX);
            add(settings.mY);
            add(settings.mZ);
        }
    }
}

bool ParameterInitialProperties::DoIsVisible(const ParameterDescription& description) const
{
    return mSettings.at(description.mUniqueID).mVisible;
}

void ParameterInitialProperties::DoShow(const ParameterDescription& description, bool visible)
{
    mSettings.at(description.mUniqueID).mVisible = visible;
}

bool ParameterInitialProperties::DoIsEnabled(const ParameterDescription& description) const
{
    return mSettings.at(description.mUniqueID).mEnabled;
}

void ParameterInitialProperties::DoEnable(const ParameterDescription& description, bool enabled)
{
    mSettings.at(description.mUniqueID).mEnabled = enabled;
}

std::string ParameterInitialProperties::DoGetLabel(const ParameterDescription& description) const
{
    return mSettings.at(description.mUniqueID).mLabel;
}

void ParameterInitialProperties::DoSetLabel(const ParameterDescription& description, std::string_view label)
{
    mSettings.at(description.mUniqueID).mLabel = label;
}

} // namespace qe
