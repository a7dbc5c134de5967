#include "StandInRoot.h"

#include "WideText.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace win32 {

namespace {

constexpr const char* kRootVariables = "BRIMLOW_WIN32_ROOT, else BRIMLOW_STANDIN_ROOT, else HOME names it";

// Said once a process: every call that needs the root fails alike. `empty`: the stand-in's own
// variable is set and empty.
void ReportNoRoot(bool empty)
{
    static std::once_flag reported;
    std::call_once(reported, [empty] {
        ReportStandIn(std::string("no root folder for what Windows keeps per user: ") +
                      (empty ? "BRIMLOW_WIN32_ROOT is empty" : "none is set") + " (" + kRootVariables + ")");
    });
}

// The variable that names the root StandInRoot found.
const char* RootVariable()
{
    for (const char* variable : {"BRIMLOW_WIN32_ROOT", "BRIMLOW_STANDIN_ROOT", "HOME"})
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
            return variable;
    return "no variable";
}

} // namespace

std::optional<std::filesystem::path> StandInRoot()
{
    if (const char* root = std::getenv("BRIMLOW_WIN32_ROOT")) {
        if (*root != '\0')
            return std::filesystem::path(root);
        ReportNoRoot(true);
        return std::nullopt;
    }
    if (const char* all = std::getenv("BRIMLOW_STANDIN_ROOT"); all != nullptr && *all != '\0')
        return std::filesystem::path(all) / "win32";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".brimlow" / "win32";
    ReportNoRoot(false);
    return std::nullopt;
}

std::string StandInRootOrigin()
{
    return std::string("its root folder comes from ") + RootVariable() + " (" + kRootVariables + ")";
}

void ReportStandIn(const std::string& text)
{
    std::fprintf(stderr, "Win32 stand-in: %s\n", text.c_str());
}

std::optional<std::filesystem::path> PathFromWide(const wchar_t* text)
{
    const std::optional<std::string> utf8 = Utf8FromWide(text);
    return utf8 ? std::optional(std::filesystem::path(*utf8)) : std::nullopt;
}

} // namespace win32
