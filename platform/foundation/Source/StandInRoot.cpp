#include "StandInRoot.h"

#include <cstdlib>

namespace foundation {

std::optional<std::filesystem::path> StandInRoot()
{
    if (const char* root = std::getenv("BRIMLOW_FOUNDATION_ROOT"))
        return *root != '\0' ? std::optional(std::filesystem::path(root)) : std::nullopt;
    if (const char* all = std::getenv("BRIMLOW_STANDIN_ROOT"); all != nullptr && *all != '\0')
        return std::filesystem::path(all) / "foundation";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".brimlow" / "foundation";
    return std::nullopt;
}

} // namespace foundation
