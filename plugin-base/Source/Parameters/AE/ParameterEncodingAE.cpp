/*
 * Translates between the host's parameter records and the plug-in's plain values, with a read and
 * a write for each kind. The host keeps angles in fixed-point degrees, 2D points in fixed point,
 * colours in bytes and popup choices counted from 1; the plug-in sees radians, floats and choices
 * from 0. Point conversions also take in the current render scale. Each write applies the reverse
 * of its read and then marks the record, and a control type that does not fit the call raises an
 * exception.
 */
#include "ParameterEncodingAE.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/Handle.h"
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Parameters/Custom/CustomBase.h"

#include <algorithm>
#include <cmath>

namespace qe::encoding {
namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kFixedOne = 65536.0;

// The half rounded away from zero, as the host rounds its fixed-point values.
PF_Fixed RoundToFixed(double value)
{
    // Expects a value already multiplied by 65536 and only rounds it: 98304.4 gives 98304 and -2.5
    // gives -3.
    return static_cast<PF_Fixed>(std::trunc(value + (value < 0.0 ? -0.5 : 0.5)));
}

// For 180 degrees the record holds 11796480, which comes out as pi.
double FixedDegreesToRadians(PF_Fixed value)
{
    return value / kFixedOne * kRadiansPerDegree;
}

// Clamps before the cast, since a value outside a byte would not convert properly; fractions are
// cut, so 0.5 becomes 127.
A_u_char ColorChannel(float value)
{
    return static_cast<A_u_char>(std::trunc(std::min(std::max(value * 255.0f, 0.0f), 255.0f)));
}

// The host takes over an edited value only if this flag is set.
void MarkChanged(PF_ParamDef& record)
{
    record.uu.change_flag = PF_ChangeFlag_CHANGED_VALUE;
}

// Being noreturn, it lets the default branches of value-returning functions end without a return.
[[noreturn]] void ThrowUnsupported(const ParameterDescription& description)
{
    QE_THROW(kErrInternalStructDamaged, "Unsupported control type {}", static_cast<int32_t>(description.mControl));
}

} // namespace

int32_t ReadInt(const PF_ParamDef& record)
{
    return record.u.sd.value;
}

double ReadDouble(const ParameterDescription& description, const PF_ParamDef& record)
{
    switch (description.mControl) {
    case ControlType::FloatSlider:
        // A percent slider at 25 reads as 0.25; other sliders are returned as stored.
        return record.u.fs_d.value * (description.HasFlag(ParameterDefinitionFlag::DisplayPercent) ? 0.01 : 1.0);
    case ControlType::Angle:
        return FixedDegreesToRadians(record.u.ad.value);
    default:
        ThrowUnsupported(description);
    }
}

glm::vec2 ReadVec2(const PF_ParamDef& record)
{
    // Undoes the downsampling of the current render: with an inverse scale of 2, a stored 50 reads
    // as 100 at full resolution.
    const auto [sx, sy] = AEGetDVecParamInvScale();
    return {static_cast<float>(record.u.td.x_value / kFixedOne * sx),
            static_cast<float>(record.u.td.y_value / kFixedOne * sy)};
}

// Only a 3D angle uses all three records, one per axis. For points and colours just the first is
// read.
glm::vec3 ReadVec3(const ParameterDescription& description, const Records& records)
{
    switch (description.mControl) {
    case ControlType::Angle3D:
        return {static_cast<float>(FixedDegreesToRadians(records[0]->u.ad.value)),
                static_cast<float>(FixedDegreesToRadians(records[1]->u.ad.value)),
                static_cast<float>(FixedDegreesToRadians(records[2]->u.ad.value))};
    case ControlType::Point3: {
        // Points are downsampled in renders; z follows the horizontal factor.
        const auto [sx, sy] = AEGetDVecParamInvScale();
        const auto& point = records[0]->u.point3d_d;
        return {static_cast<float>(point.x_value * sx), static_cast<float>(point.y_value * sy),
                static_cast<float>(point.z_value * sx)};
    }
    case ControlType::Color: {
        const PF_Pixel& color = records[0]->u.cd.value;
        return {color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f};
    }
    default:
        ThrowUnsupported(description);
    }
}

bool ReadBool(const PF_ParamDef& record)
{
    return record.u.bd.value != 0;
}

int32_t ReadEnumValue(const PF_ParamDef& record)
{
    // The first choice is 1 in the host and 0 in the plug-in.
    return record.u.pd.value - 1;
}

std::string ReadCustomString(const PF_ParamDef& record)
{
    return handle::LockUnique<CustomBase>(record.u.arb_d.value)->ToString();
}

void WriteInt(PF_ParamDef& record, int32_t value)
{
    record.u.sd.value = value;
    MarkChanged(record);
}

// Reverses ReadDouble: 0.25 is stored as 25 on a percent slider, and radians become fixed-point
// degrees. An unsupported control throws before the record is marked.
void WriteDouble(const ParameterDescription& description, PF_ParamDef& record, double value)
{
    switch (description.mControl) {
    case ControlType::FloatSlider:
        record.u.fs_d.value = value * (description.HasFlag(ParameterDefinitionFlag::DisplayPercent) ? 100.0 : 1.0);
        break;
    case ControlType::Angle:
        record.u.ad.value = RoundToFixed(value * kDegreesPerRadian * kFixedOne);
        break;
    default:
        ThrowUnsupported(description);
    }
    MarkChanged(record);
}

void WriteVec2(PF_ParamDef& record, const glm::vec2& value)
{
    const auto [sx, sy] = AEGetDVecParamInvScale();
    // Dividing by the inverse scale brings a full-resolution position back to the render's own:
    // 100 with a scale of 2 is stored as 50.
    record.u.td.x_value = RoundToFixed(value.x / sx * kFixedOne);
    record.u.td.y_value = RoundToFixed(value.y / sy * kFixedOne);
    MarkChanged(record);
}

void WriteVec3(const ParameterDescription& description, const std::array<PF_ParamDef*, 3>& records,
               const glm::vec3& value)
{
    switch (description.mControl) {
    case ControlType::Angle3D:
        for (int axis = 0; axis < 3; ++axis) {
            // Computed in single precision, unlike the angle in WriteDouble; a quarter turn of
            // pi/2 comes to about 5898240, which is 90 degrees.
            const float fixed = value[axis] * 57.29578f * 65536.0f;
            records[axis]->u.ad.value = static_cast<PF_Fixed>(std::trunc(fixed + (fixed < 0.0f ? -0.5f : 0.5f)));
            MarkChanged(*records[axis]);
        }
        // Each axis record was marked in the loop, so the marking of the first record at the end
        // is skipped.
        return;
    case ControlType::Point3: {
        const auto [sx, sy] = AEGetDVecParamInvScale();
        auto& point = records[0]->u.point3d_d;
        point.x_value = value.x / sx;
        point.y_value = value.y / sy;
        // Depth uses the horizontal factor here too, so that it matches ReadVec3.
        point.z_value = value.z / sx;
        break;
    }
    case ControlType::Color: {
        PF_Pixel& color = records[0]->u.cd.value;
        // Alpha is left as the record had it.
        color.red = ColorChannel(value.r);
        color.green = ColorChannel(value.g);
        color.blue = ColorChannel(value.b);
        break;
    }
    default:
        ThrowUnsupported(description);
    }
    MarkChanged(*records[0]);
}

void WriteBool(PF_ParamDef& record, bool value)
{
    record.u.bd.value = value ? 1 : 0;
    MarkChanged(record);
}

void WriteEnumValue(PF_ParamDef& record, int32_t value)
{
    record.u.pd.value = value + 1;
    MarkChanged(record);
}

void WriteCustomString(PF_ParamDef& record, std::string_view text)
{
    handle::LockUnique<CustomBase>(record.u.arb_d.value)->FromString(text);
    MarkChanged(record);
}

} // namespace qe::encoding
