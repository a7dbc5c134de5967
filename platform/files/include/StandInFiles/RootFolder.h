#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace standin {

// The folder under which a stand-in keeps what its operating system keeps per user, found from the
// environment: the folder that its own variable `own` names ("BRIMLOW_WIN32_ROOT"), else `name`
// under BRIMLOW_STANDIN_ROOT (one variable for both stand-ins), else under "$HOME/.brimlow".
struct RootFolder {
    std::optional<std::filesystem::path> folder; // none: `own` is set but empty, or nothing is set
    bool ownIsEmpty = false;
};
RootFolder FindRootFolder(const char* own, const char* name);

// The variable and the folder's name of each stand-in's root.
struct StandInRootName {
    const char* own;
    const char* name;
};
inline constexpr StandInRootName kFoundationRoot{"BRIMLOW_FOUNDATION_ROOT", "foundation"};
inline constexpr StandInRootName kWin32Root{"BRIMLOW_WIN32_ROOT", "win32"};

// Why there is no root folder, for the stand-in's line: "BRIMLOW_WIN32_ROOT is empty (BRIMLOW_WIN32_ROOT,
// else BRIMLOW_STANDIN_ROOT, else HOME names it)", or "none is set (...)".
std::string NoRootFolderReason(const char* own, bool ownIsEmpty);

// Where the root comes from, for a line about a folder under it: "its root folder comes from HOME
// (BRIMLOW_WIN32_ROOT, else BRIMLOW_STANDIN_ROOT, else HOME names it)".
std::string RootFolderOrigin(const char* own);

} // namespace standin
