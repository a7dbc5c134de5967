#pragma once

#include <filesystem>
#include <optional>

namespace foundation {

// The folder under which the stand-in keeps what macOS keeps per user: the environment variable
// BRIMLOW_FOUNDATION_ROOT, else "$BRIMLOW_STANDIN_ROOT/foundation" (one variable for both
// stand-ins), else "$HOME/.brimlow/foundation"; none when BRIMLOW_FOUNDATION_ROOT is set but
// empty or nothing is there.
std::optional<std::filesystem::path> StandInRoot();

} // namespace foundation
