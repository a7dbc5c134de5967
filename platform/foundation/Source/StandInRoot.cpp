#include "StandInRoot.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace foundation {

namespace {

constexpr const char* kRootVariables = "BRIMLOW_FOUNDATION_ROOT, else BRIMLOW_STANDIN_ROOT, else HOME names it";

// Said once a process: every store that needs the root keeps nothing alike. `empty`: the
// stand-in's own variable is set and empty.
void ReportNoRoot(bool empty)
{
    static std::once_flag reported;
    std::call_once(reported, [empty] {
        std::fprintf(stderr, "Foundation stand-in: no root folder for what macOS keeps per user: %s (%s)\n",
                     empty ? "BRIMLOW_FOUNDATION_ROOT is empty" : "none is set", kRootVariables);
    });
}

// The variable that names the root StandInRoot found.
const char* RootVariable()
{
    for (const char* variable : {"BRIMLOW_FOUNDATION_ROOT", "BRIMLOW_STANDIN_ROOT", "HOME"})
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
            return variable;
    return "no variable";
}

} // namespace

std::optional<std::filesystem::path> StandInRoot()
{
    if (const char* root = std::getenv("BRIMLOW_FOUNDATION_ROOT")) {
        if (*root != '\0')
            return std::filesystem::path(root);
        ReportNoRoot(true);
        return std::nullopt;
    }
    if (const char* all = std::getenv("BRIMLOW_STANDIN_ROOT"); all != nullptr && *all != '\0')
        return std::filesystem::path(all) / "foundation";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".brimlow" / "foundation";
    ReportNoRoot(false);
    return std::nullopt;
}

std::string StandInRootOrigin()
{
    return std::string("its root folder comes from ") + RootVariable() + " (" + kRootVariables + ")";
}

} // namespace foundation
