/*
 * Writes parameter values by index, as the counterpart of the value readers. Each public setter
 * finds the description for the index and value type through Writable, drops the write if the
 * parameter has no host index, converts coordinates through the spatial values, and calls a DoSet
 * operation of the concrete setter. Three-component values are first sent to the control layout
 * their description uses, so one SetVec3 may end in several DoSet calls.
 */
#include "PluginBase/Parameters/ParameterValueSetter.h"

#include "PluginBase/AE/Exception.h"

namespace qe {

ParameterValueSetter::ParameterValueSetter(const ParametersManagerBase& manager, const SpatialValues& spatialValues)
    : mDescriptions(manager), mSpatialValues(spatialValues)
{
}

// An index of -1 means there is no host parameter to write to, as for an entry that
// AssignParameterIndices passes over because of its Skip flag. The null result makes the setters
// do nothing, so callers can write to such a parameter without testing for it.
const ParameterDescription* ParameterValueSetter::Writable(int32_t index, ParameterValueType valueType) const
{
    const auto& description = mDescriptions.GetDesc(index, valueType);
    return description.mParameterIndex == -1 ? nullptr : &description;
}

void ParameterValueSetter::SetInt(int32_t index, int32_t value) const
{
    if (const auto* description = Writable(index, ParameterValueType::Int))
        DoSetInt(*description, value);
}

void ParameterValueSetter::SetDouble(int32_t index, double value) const
{
    if (const auto* description = Writable(index, ParameterValueType::Double))
        DoSetDouble(*description, mSpatialValues.SetPlain(*description, value));
}

void ParameterValueSetter::SetRawDouble(int32_t index, double value) const
{
    if (const auto* description = Writable(index, ParameterValueType::Double))
        DoSetDouble(*description, mSpatialValues.SetRaw(*description, value));
}

void ParameterValueSetter::SetVec2(int32_t index, const glm::vec2& value) const
{
    if (const auto* description = Writable(index, ParameterValueType::Vec2))
        DoSetVec2(*description, mSpatialValues.SetPlain(*description, value));
}

void ParameterValueSetter::SetRawVec2(int32_t index, const glm::vec2& value) const
{
    if (const auto* description = Writable(index, ParameterValueType::Vec2))
        DoSetVec2(*description, mSpatialValues.SetRaw(*description, value));
}

void ParameterValueSetter::SetVec3(int32_t index, const glm::vec3& value) const
{
    SetVec3(index, value, false);
}

void ParameterValueSetter::SetRawVec3(int32_t index, const glm::vec3& value) const
{
    SetVec3(index, value, true);
}

// Conversion happens here for Point3 alone, on the whole vector and with the description of the
// composite, before SetPoint3 splits it. The raw flag changes nothing for angles or other Vec3
// controls.
void ParameterValueSetter::SetVec3(int32_t index, const glm::vec3& value, bool raw) const
{
    const auto* description = Writable(index, ParameterValueType::Vec3);
    if (!description)
        return;
    switch (description->mControl) {
    case ControlType::Angle3D:
        SetAngle3(*description, value);
        break;
    case ControlType::Point3:
        SetPoint3(*description, raw ? mSpatialValues.SetRaw(*description, value)
                                    : mSpatialValues.SetPlain(*description, value));
        break;
    default:
        DoSetVec3(*description, value);
        break;
    }
}

void ParameterValueSetter::SetPoint3(const ParameterDescription& description, const glm::vec3& value) const
{
    // Repeats the test from Writable because this method can also be called with a description
    // directly. The value is written as given, so a direct caller must already have converted it.
    if (description.mParameterIndex == -1)
        return;
    const auto& settings = description.GetSettings<ParameterPoint3Settings>();
    switch (settings.mMode) {
    case 0:
        DoSetVec3(description, value);
        return;
    // A value of (10, 20, 5) writes (10, 20) to mXY and 5 to mZ, the reverse of
    // CompositeReads::Point3. The parts go straight to DoSet, without a look at their own index or
    // coordinate flags.
    case 1:
        DoSetVec2(settings.mXY, {value.x, value.y});
        DoSetDouble(settings.mZ, value.z);
        return;
    case 2:
        DoSetDouble(settings.mX, value.x);
        DoSetDouble(settings.mY, value.y);
        DoSetDouble(settings.mZ, value.z);
        return;
    default:
        QE_THROW(kErrInternalStructDamaged, "Unexpected Point3 config.");
    }
}

void ParameterValueSetter::SetAngle3(const ParameterDescription& description, const glm::vec3& value) const
{
    if (description.mParameterIndex == -1)
        return;
    const auto& settings = description.GetSettings<ParameterAngle3DSettings>();
    switch (settings.mMode) {
    case 0:
        DoSetVec3(description, value);
        return;
    // One write per axis, in the layout LoadSettings gives to Angle3D controls.
    case 1:
        DoSetDouble(settings.mX, value.x);
        DoSetDouble(settings.mY, value.y);
        DoSetDouble(settings.mZ, value.z);
        return;
    default:
        QE_THROW(kErrInternalStructDamaged, "Unexpected Angle3 config.");
    }
}

void ParameterValueSetter::SetBool(int32_t index, bool value) const
{
    if (const auto* description = Writable(index, ParameterValueType::Bool))
        DoSetBool(*description, value);
}

void ParameterValueSetter::SetPath(int32_t index, const std::filesystem::path& path) const
{
    if (const auto* description = Writable(index, ParameterValueType::FilePath))
        DoSetPath(*description, path);
}

void ParameterValueSetter::ResetPath(int32_t index) const
{
    if (const auto* description = Writable(index, ParameterValueType::FilePath))
        DoResetPath(*description);
}

void ParameterValueSetter::SetEnumValue(int32_t index, int32_t value) const
{
    if (const auto* description = Writable(index, ParameterValueType::Enum))
        DoSetEnumValue(*description, value);
}

// The type name travels with the text to the concrete setter; it is not compared here with the
// type of the description.
void ParameterValueSetter::SetCustomString(int32_t index, std::string_view typeName, std::string_view text) const
{
    if (const auto* description = Writable(index, ParameterValueType::CustomString))
        DoSetCustomString(*description, typeName, text);
}

} // namespace qe
