#include "StandInRoot.h"

#include "WideText.h"

#include <cstdlib>

namespace win32 {

std::optional<std::filesystem::path> StandInRoot()
{
    if (const char* root = std::getenv("BRIMLOW_WIN32_ROOT"))
        return *root != '\0' ? std::optional(std::filesystem::path(root)) : std::nullopt;
    if (const char* all = std::getenv("BRIMLOW_STANDIN_ROOT"); all != nullptr && *all != '\0')
        return std::filesystem::path(all) / "win32";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".brimlow" / "win32";
    return std::nullopt;
}

std::optional<std::filesystem::path> PathFromWide(const wchar_t* text)
{
    const std::optional<std::string> utf8 = Utf8FromWide(text);
    return utf8 ? std::optional(std::filesystem::path(*utf8)) : std::nullopt;
}

} // namespace win32
