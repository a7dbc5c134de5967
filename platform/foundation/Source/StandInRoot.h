#pragma once

#include <filesystem>
#include <optional>

namespace foundation {

// The folder under which the stand-in keeps what macOS keeps per user: the environment variable
// BRIMLOW_FOUNDATION_ROOT, or "$HOME/.brimlow/foundation"; none when the variable is set but
// empty or neither is there.
std::optional<std::filesystem::path> StandInRoot();

} // namespace foundation
