/*
 * Turns a parameter's value into short text to read, in the form its type calls for. Numbers,
 * checkboxes, colours and points are formatted here from the record alone. A custom value is
 * printed by the effect, asked first for the text's size and then for the text. Types without a
 * case give an empty string.
 */
#include "BrimlowHost/project/ParameterText.h"

#include <fmt/format.h>

#include <vector>

namespace brimlow::host {

std::optional<std::string> PrintCustomValue(EffectRunner& runner, const PF_ParamDef& def, PF_Handle value)
{
    A_u_long size = 0;
    PF_ArbParamsExtra extra{};
    extra.which_function = PF_Arbitrary_PRINT_SIZE_FUNC;
    extra.u.print_size_func_params = {def.u.arb_d.refconPV, value, &size};
    // A size of zero counts as no text, which also keeps text.back() below from meeting an empty
    // buffer.
    if (runner.Call(PF_Cmd_ARBITRARY_CALLBACK, {.extra = &extra}).error != PF_Err_NONE || size == 0)
        return std::nullopt;
    std::vector<A_char> text(size);
    extra = {};
    extra.which_function = PF_Arbitrary_PRINT_FUNC;
    extra.u.print_func_params = {def.u.arb_d.refconPV, 0, value, size, text.data()};
    if (runner.Call(PF_Cmd_ARBITRARY_CALLBACK, {.extra = &extra}).error != PF_Err_NONE)
        return std::nullopt;
    // Ends the text inside the buffer even when the effect filled it all; a shorter text stops at
    // its own zero.
    text.back() = 0;
    return std::string(text.data());
}

std::string FormatParameterValue(EffectRunner& runner, const PF_ParamDef& value)
{
    const auto fixed = [](PF_Fixed v) { return v / 65536.0; };
    switch (value.param_type) {
    case PF_Param_SLIDER: return fmt::format("{}", value.u.sd.value);
    case PF_Param_FLOAT_SLIDER: return fmt::format("{:g}", value.u.fs_d.value);
    case PF_Param_ANGLE: return fmt::format("{:g}", fixed(value.u.ad.value));
    case PF_Param_CHECKBOX: return value.u.bd.value != 0 ? "on" : "off";
    case PF_Param_POPUP: return fmt::format("{}", value.u.pd.value);
    case PF_Param_COLOR: {
        const PF_Pixel& c = value.u.cd.value;
        // Channels appear as 0..255, and alpha is left out.
        return fmt::format("({}, {}, {})", c.red, c.green, c.blue);
    }
    case PF_Param_POINT: return fmt::format("({:g}, {:g})", fixed(value.u.td.x_value), fixed(value.u.td.y_value));
    case PF_Param_POINT_3D:
        return fmt::format("({:g}, {:g}, {:g})", value.u.point3d_d.x_value, value.u.point3d_d.y_value,
                           value.u.point3d_d.z_value);
    case PF_Param_ARBITRARY_DATA:
        return PrintCustomValue(runner, value, value.u.arb_d.value).value_or("(not printable)");
    default: return "";
    }
}

} // namespace brimlow::host
