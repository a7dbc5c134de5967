/*
 * Translates names into control types and parameter flags, and tells which type of value a control
 * carries. The two name lookups are exact matches in fixed tables, and the value type comes from a
 * switch over the control. None of them has a fallback: a name or control without an entry throws.
 * The functions keep no state apart from the tables, which do not change once built.
 */
#include "PluginBase/Parameters/ParameterTypes.h"

#include "PluginBase/AE/Exception.h"

#include <string>
#include <unordered_map>

namespace qe {
namespace {

// Keys are views and own no text. That works because the tables are filled from string literals,
// which live as long as the program; a key made from a temporary string would dangle.
template <class Value>
using NameTable = std::unordered_map<std::string_view, Value>;

} // namespace

// Case counts: "Popup" is found, while "popup" throws. A new control type needs an entry here and
// a case in GetValueTypeOfControl.
ControlType GetControlTypeFromString(std::string_view name)
{
    // Built on the first call and kept. C++ makes this initialization happen once even when
    // several threads arrive together, and later calls only read.
    static const NameTable<ControlType> table = {
        {"SourceClip", ControlType::SourceClip}, {"Clip", ControlType::Clip},
        {"GroupBegin", ControlType::GroupBegin}, {"GroupEnd", ControlType::GroupEnd},
        {"Button", ControlType::Button},         {"IntSlider", ControlType::IntSlider},
        {"FloatSlider", ControlType::FloatSlider}, {"Angle", ControlType::Angle},
        {"Angle3D", ControlType::Angle3D},       {"Color", ControlType::Color},
        {"Point2", ControlType::Point2},         {"Point3", ControlType::Point3},
        {"Checkbox", ControlType::Checkbox},     {"FilePath", ControlType::FilePath},
        {"Popup", ControlType::Popup},           {"Camera3D", ControlType::Camera3D},
        {"OutputDepth", ControlType::OutputDepth}, {"Custom", ControlType::Custom},
    };
    if (const auto found = table.find(name); found != table.end())
        return found->second;
    QE_THROW(kErrInternalStructDamaged, "Failed to get a control type from string {}", name);
}

// Looks up one flag name at a time; a string that joins several names matches no entry and throws.
ParameterDefinitionFlag GetParameterFlagFromString(std::string_view name)
{
    static const NameTable<ParameterDefinitionFlag> table = {
        {"Default", ParameterDefinitionFlag::Default},
        {"ReceiveOnChangeEvent", ParameterDefinitionFlag::ReceiveOnChangeEvent},
        {"ExpandedAtStart", ParameterDefinitionFlag::ExpandedAtStart},
        {"DisplayPercent", ParameterDefinitionFlag::DisplayPercent},
        {"SerializeAbsoluteCoordinate", ParameterDefinitionFlag::SerializeAbsoluteCoordinate},
        {"XCoordinate", ParameterDefinitionFlag::XCoordinate},
        {"YCoordinate", ParameterDefinitionFlag::YCoordinate},
        {"ZCoordinate", ParameterDefinitionFlag::ZCoordinate},
        {"NotAnimatable", ParameterDefinitionFlag::NotAnimatable},
        {"Skip", ParameterDefinitionFlag::Skip},
    };
    if (const auto found = table.find(name); found != table.end())
        return found->second;
    QE_THROW(kErrInternalStructDamaged, "Failed to get a parameter flag from string {}", name);
}

ParameterValueType GetValueTypeOfControl(ControlType control)
{
    // There is no default label, so compilers can warn when a new control type has no case. The
    // throw after the switch catches values outside the enum.
    switch (control) {
    case ControlType::SourceClip:
    case ControlType::Clip:
        return ParameterValueType::Clip;
    case ControlType::GroupBegin:
    case ControlType::GroupEnd:
    case ControlType::Button:
    case ControlType::Camera3D:
    case ControlType::OutputDepth:
        // These controls carry no value of their own, which is an answer and not an error.
        return ParameterValueType::None;
    case ControlType::IntSlider:
        return ParameterValueType::Int;
    case ControlType::FloatSlider:
    case ControlType::Angle:
        return ParameterValueType::Double;
    case ControlType::Angle3D:
    case ControlType::Color:
    case ControlType::Point3:
        // Three numbers in each case, whether angles, color channels or coordinates. The mode that
        // splits a Point3 or Angle3D into several host parts plays no role here.
        return ParameterValueType::Vec3;
    case ControlType::Point2:
        return ParameterValueType::Vec2;
    case ControlType::Checkbox:
        return ParameterValueType::Bool;
    case ControlType::FilePath:
        return ParameterValueType::FilePath;
    case ControlType::Popup:
        return ParameterValueType::Enum;
    case ControlType::Custom:
        return ParameterValueType::CustomString;
    }
    QE_THROW(kErrInternalStructDamaged, "Unexpected control type {}", static_cast<int32_t>(control));
}

} // namespace qe
