#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace win32 {

// The folder under which the stand-in keeps what Windows keeps per user: the environment
// variable BRIMLOW_WIN32_ROOT, else "$BRIMLOW_STANDIN_ROOT/win32" (one variable for both
// stand-ins), else "$HOME/.brimlow/win32"; none when BRIMLOW_WIN32_ROOT is set but empty or
// nothing is there.
std::optional<std::filesystem::path> StandInRoot();

// A wide text as a path; none for a text that is no Unicode.
std::optional<std::filesystem::path> PathFromWide(const wchar_t* text);

} // namespace win32
