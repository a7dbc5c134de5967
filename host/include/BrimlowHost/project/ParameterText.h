#pragma once

#include "BrimlowHost/render/EffectRunner.h"

#include <optional>
#include <string>

namespace brimlow::host {

// The printed form of a custom value, asked of the effect through its arbitrary-data callback;
// none when the effect cannot print it.
std::optional<std::string> PrintCustomValue(EffectRunner& runner, const PF_ParamDef& def, PF_Handle value);
// A value of a parameter record in the units the host shows (degrees, pixels, 8-bit colour
// channels, choices from 1); custom values through PrintCustomValue.
std::string FormatParameterValue(EffectRunner& runner, const PF_ParamDef& value);

} // namespace brimlow::host
