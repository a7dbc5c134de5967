/*
 * Applies visibility, enabling and labels to a parameter that the host may show as several. A
 * description is first resolved to its host parts: itself, or, for Point3 and Angle3D in some
 * modes, the two or three descriptions kept in its settings. Show and Enable then go to every
 * part, while the queries and the label use the first part alone. The Do... methods carry out the
 * work on a single part.
 */
#include "PluginBase/Parameters/ParameterProperties.h"

#include "PluginBase/AE/Exception.h"

#include <array>

namespace qe {
namespace {

// The descriptions that stand for a parameter in the host, in order. A range itself, so that
// `for (part : GetHostParts(d))` keeps the returned value alive for the whole loop (a view into
// it, taken in the loop header, would outlive it).
struct HostParts {
    // Slots past mCount stay null; end() stops before them, so a loop meets valid pointers only.
    std::array<const ParameterDescription*, 3> mParts{};
    size_t mCount = 0;

    auto begin() const { return mParts.begin(); }
    auto end() const { return mParts.begin() + mCount; }
    // Needs at least one part, which holds because each return in GetHostParts fills slot 0.
    const ParameterDescription& First() const { return *mParts[0]; }
};

// The pointers lead to the description or into its settings and own nothing, so the result must
// not outlive `description`. A mode without a case throws, so no caller works on an empty list.
HostParts GetHostParts(const ParameterDescription& description)
{
    if (description.mControl == ControlType::Point3) {
        const auto& settings = description.GetSettings<ParameterPoint3Settings>();
        switch (settings.mMode) {
        case 0:
            return {{&description}, 1};
        case 1:
            return {{&settings.mXY, &settings.mZ}, 2};
        case 2:
            return {{&settings.mX, &settings.mY, &settings.mZ}, 3};
        default:
            QE_THROW(kErrInternalStructDamaged, "Unexpected Point3 config.");
        }
    }
    if (description.mControl == ControlType::Angle3D) {
        const auto& settings = description.GetSettings<ParameterAngle3DSettings>();
        switch (settings.mMode) {
        case 0:
            return {{&description}, 1};
        case 1:
            return {{&settings.mX, &settings.mY, &settings.mZ}, 3};
        default:
            QE_THROW(kErrInternalStructDamaged, "Unexpected Angle3 config.");
        }
    }
    return {{&description}, 1};
}

} // namespace

bool ParameterProperties::IsVisible(const ParameterDescription& description) const
{
    return DoIsVisible(GetHostParts(description).First());
}

void ParameterProperties::Show(const ParameterDescription& description, bool visible)
{
    // Hiding a Point3 in mode 1, for example, calls DoShow twice, for mXY and then mZ, so that no
    // part stays behind on its own.
    for (const auto* part : GetHostParts(description))
        DoShow(*part, visible);
}

bool ParameterProperties::IsEnabled(const ParameterDescription& description) const
{
    return DoIsEnabled(GetHostParts(description).First());
}

void ParameterProperties::Enable(const ParameterDescription& description, bool enabled)
{
    for (const auto* part : GetHostParts(description))
        DoEnable(*part, enabled);
}

std::string ParameterProperties::GetLabel(const ParameterDescription& description) const
{
    return DoGetLabel(GetHostParts(description).First());
}

void ParameterProperties::SetLabel(const ParameterDescription& description, std::string_view label)
{
    // The other parts of a split control keep the labels they have.
    DoSetLabel(GetHostParts(description).First(), label);
}

} // namespace qe
