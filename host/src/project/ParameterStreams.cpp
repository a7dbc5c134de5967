/*
 * Translates an effect's parameters between parameter records, which hold fixed-point numbers and
 * 8-bit colours, and stream values, which hold plain doubles. The record's type picks the union
 * member in both directions, so it must be set before a conversion, which leaves it unchanged. A
 * layer parameter's id travels beside the record rather than in it. KeepInRange brings a record's
 * value within the limits the record carries, while ValueRange only reports such limits.
 */
#include "BrimlowHost/project/EffectInstance.h"

#include <algorithm>
#include <cmath>

namespace brimlow::host {

namespace {

// One as a PF_Fixed, whose low 16 bits are the fraction: 90 degrees is stored as 5898240.
constexpr double kFixedOne = 65536.0;

A_u_char Channel(double value)
{
    return static_cast<A_u_char>(std::lround(std::min(std::max(value, 0.0), 1.0) * 255.0));
}

} // namespace

AEGP_StreamType StreamTypeOfParameter(PF_ParamType type)
{
    switch (type) {
    case PF_Param_LAYER: return AEGP_StreamType_LAYER_ID;
    case PF_Param_SLIDER:
    case PF_Param_FLOAT_SLIDER:
    case PF_Param_ANGLE:
    case PF_Param_CHECKBOX:
    case PF_Param_POPUP: return AEGP_StreamType_OneD;
    case PF_Param_COLOR: return AEGP_StreamType_COLOR;
    case PF_Param_POINT: return AEGP_StreamType_TwoD_SPATIAL;
    case PF_Param_POINT_3D: return AEGP_StreamType_ThreeD_SPATIAL;
    case PF_Param_ARBITRARY_DATA: return AEGP_StreamType_ARB;
    default: return AEGP_StreamType_NO_DATA;
    }
}

// Angles, points and sliders read as the user sees them: degrees, pixels, the slider's number.
AEGP_StreamVal2 ParameterToStreamValue(const PF_ParamDef& value, AEGP_LayerIDVal layerId)
{
    AEGP_StreamVal2 result{};
    switch (value.param_type) {
    case PF_Param_LAYER: result.layer_id = layerId; break;
    case PF_Param_SLIDER: result.one_d = value.u.sd.value; break;
    case PF_Param_FLOAT_SLIDER: result.one_d = value.u.fs_d.value; break;
    case PF_Param_ANGLE: result.one_d = value.u.ad.value / kFixedOne; break;
    case PF_Param_CHECKBOX: result.one_d = value.u.bd.value; break;
    case PF_Param_POPUP: result.one_d = value.u.pd.value; break;
    case PF_Param_COLOR:
        // Alpha comes first in a stream colour as it does in PF_Pixel, and a full channel of 255
        // becomes 1.0.
        result.color = {value.u.cd.value.alpha / 255.0, value.u.cd.value.red / 255.0, value.u.cd.value.green / 255.0,
                        value.u.cd.value.blue / 255.0};
        break;
    case PF_Param_POINT: result.two_d = {value.u.td.x_value / kFixedOne, value.u.td.y_value / kFixedOne}; break;
    case PF_Param_POINT_3D:
        result.three_d = {value.u.point3d_d.x_value, value.u.point3d_d.y_value, value.u.point3d_d.z_value};
        break;
    // Just the handle is passed on: the stream value and the record then share one custom value,
    // so only one of them may dispose it.
    case PF_Param_ARBITRARY_DATA: result.arbH = value.u.arb_d.value; break;
    default: break;
    }
    return result;
}

// Writes layerId for a layer parameter only. Custom data has no case here, so the record's handle
// stays as it was; ValueAt sets it itself, since a value between two keyframes has to come from
// the effect.
void StreamValueToParameter(const AEGP_StreamVal2& streamValue, PF_ParamDef& value, AEGP_LayerIDVal& layerId)
{
    switch (value.param_type) {
    case PF_Param_LAYER: layerId = streamValue.layer_id; break;
    // Rounds to the nearest whole number instead of cutting off the fraction: 2.6 becomes 3.
    case PF_Param_SLIDER: value.u.sd.value = static_cast<PF_ParamValue>(std::lround(streamValue.one_d)); break;
    case PF_Param_FLOAT_SLIDER: value.u.fs_d.value = streamValue.one_d; break;
    case PF_Param_ANGLE: value.u.ad.value = static_cast<PF_Fixed>(std::lround(streamValue.one_d * kFixedOne)); break;
    // Anything but zero is on, so a blended 0.3 gives 1, where rounding would give 0.
    case PF_Param_CHECKBOX: value.u.bd.value = streamValue.one_d != 0.0 ? 1 : 0; break;
    case PF_Param_POPUP: value.u.pd.value = static_cast<PF_ParamValue>(std::lround(streamValue.one_d)); break;
    case PF_Param_COLOR:
        value.u.cd.value = PF_Pixel{Channel(streamValue.color.alphaF), Channel(streamValue.color.redF),
                                    Channel(streamValue.color.greenF), Channel(streamValue.color.blueF)};
        break;
    case PF_Param_POINT:
        value.u.td.x_value = static_cast<PF_Fixed>(std::lround(streamValue.two_d.x * kFixedOne));
        value.u.td.y_value = static_cast<PF_Fixed>(std::lround(streamValue.two_d.y * kFixedOne));
        break;
    case PF_Param_POINT_3D:
        value.u.point3d_d.x_value = streamValue.three_d.x;
        value.u.point3d_d.y_value = streamValue.three_d.y;
        value.u.point3d_d.z_value = streamValue.three_d.z;
        break;
    default: break;
    }
}

std::optional<std::pair<double, double>> ValueRange(const PF_ParamDef& definition)
{
    switch (definition.param_type) {
    case PF_Param_SLIDER: return std::pair<double, double>{definition.u.sd.valid_min, definition.u.sd.valid_max};
    case PF_Param_FLOAT_SLIDER: return std::pair<double, double>{definition.u.fs_d.valid_min, definition.u.fs_d.valid_max};
    // Choices count from 1, so a popup with four choices ranges over 1..4.
    case PF_Param_POPUP: return std::pair<double, double>{1, definition.u.pd.num_choices};
    case PF_Param_CHECKBOX: return std::pair<double, double>{0, 1};
    default: return std::nullopt;
    }
}

// Changes the value in place and returns false only for a floating-point value that is not finite.
// Types without limits, such as angles and colours, are accepted as they are.
bool KeepInRange(PF_ParamDef& value)
{
    switch (value.param_type) {
    case PF_Param_FLOAT_SLIDER:
        // Tested before the clamp, which would let a NaN through, since comparisons with it are
        // false, and would turn an infinity into a limit.
        if (!std::isfinite(value.u.fs_d.value))
            return false;
        value.u.fs_d.value = std::clamp<PF_FpLong>(value.u.fs_d.value, value.u.fs_d.valid_min, value.u.fs_d.valid_max);
        return true;
    case PF_Param_SLIDER:
        value.u.sd.value = std::clamp(value.u.sd.value, value.u.sd.valid_min, value.u.sd.valid_max);
        return true;
    case PF_Param_POPUP: value.u.pd.value = std::clamp<PF_ParamValue>(value.u.pd.value, 1, value.u.pd.num_choices); return true;
    case PF_Param_CHECKBOX: value.u.bd.value = value.u.bd.value != 0 ? 1 : 0; return true;
    // These coordinates are floating point and have no limits to clamp to, so being finite is the
    // whole test; the fixed-point PF_Param_POINT cannot hold a NaN and needs none.
    case PF_Param_POINT_3D: {
        const PF_Point3DDef& point = value.u.point3d_d;
        return std::isfinite(point.x_value) && std::isfinite(point.y_value) && std::isfinite(point.z_value);
    }
    default: return true;
    }
}

} // namespace brimlow::host
