#pragma once

#include <StandInFiles/StoreFolder.h>

#include <filesystem>
#include <optional>
#include <string>

namespace win32 {

// The folder under which the stand-in keeps what Windows keeps per user: the environment
// variable BRIMLOW_WIN32_ROOT, else "$BRIMLOW_STANDIN_ROOT/win32" (one variable for both
// stand-ins), else "$HOME/.brimlow/win32"; none when BRIMLOW_WIN32_ROOT is set but empty or
// nothing is there, which is said once on standard error.
std::optional<std::filesystem::path> StandInRoot();

// The same, without a word when there is none.
std::optional<std::filesystem::path> FindStandInRoot();

// The folder `relative` under the root ("" for the root itself), reached under the rule for links
// from the root the environment names (StandInFiles/StoreFolder.h), its missing folders made where
// `missing` says; none where there is no root, which is said once on standard error.
std::optional<standin::StoreFolder> ReachUnderRoot(const std::filesystem::path& relative,
                                                   standin::MissingFolders missing);

// Where the root comes from, for a line about a folder under it: "its root folder comes from HOME
// (BRIMLOW_WIN32_ROOT, else BRIMLOW_STANDIN_ROOT, else HOME names it)".
std::string StandInRootOrigin();

// Writes one line on standard error in the stand-in's name, as every stand-in prints its lines
// (StandInFiles/PrintedLines.h): "Win32 stand-in: TEXT".
void ReportStandIn(const std::string& text);

// The same, once a process for each text: for a failure that every later call meets alike (a folder
// under the root that cannot be given), which one line says.
void ReportStandInOnce(const std::string& text);

// A wide text as a path; none for a text that is no Unicode.
std::optional<std::filesystem::path> PathFromWide(const wchar_t* text);

} // namespace win32
