#pragma once

#include <cstdint>
#include <string>

namespace qe {
class ParameterCurrentValueGetter;
class ParameterValueSetter;
} // namespace qe

class ParametersManager;
class Plugin;

// The effect's reaction to a user change of parameter `index`, after the framework's handling:
// the buttons (export, capture requests, model information, null-object link, group copy,
// paste and reset) and the check of a newly chosen model file.
void ReactToChange(ParametersManager& manager, const qe::ParameterCurrentValueGetter& getter,
                   const qe::ParameterValueSetter& setter, int32_t index);

// The plug-in object of the current call.
Plugin& CurrentPlugin();

// A splat count in groups of three digits separated by blanks ("1 234 567").
std::string FormatSplatsCount(uint64_t count);
// A byte count with three significant digits and a decimal unit ("1.23 MB").
std::string GetBytesize(uint64_t bytes);
