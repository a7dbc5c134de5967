#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace foundation {

// The folder under which the stand-in keeps what macOS keeps per user: the environment variable
// BRIMLOW_FOUNDATION_ROOT, else "$BRIMLOW_STANDIN_ROOT/foundation" (one variable for both
// stand-ins), else "$HOME/.brimlow/foundation"; none when BRIMLOW_FOUNDATION_ROOT is set but
// empty or nothing is there, which is said once on standard error.
std::optional<std::filesystem::path> StandInRoot();

// The same, without a word when there is none.
std::optional<std::filesystem::path> FindStandInRoot();

// Where the root comes from, for a line about a folder under it: "its root folder comes from HOME
// (BRIMLOW_FOUNDATION_ROOT, else BRIMLOW_STANDIN_ROOT, else HOME names it)".
std::string StandInRootOrigin();

} // namespace foundation
