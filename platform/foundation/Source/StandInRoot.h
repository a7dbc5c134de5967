#pragma once

#include <StandInFiles/StoreFolder.h>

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

// The folder `relative` under the root, reached under the rule for links from the root the
// environment names (StandInFiles/StoreFolder.h), its missing folders made where `missing` says;
// none where there is no root, which is said once on standard error.
std::optional<standin::StoreFolder> ReachUnderRoot(const std::filesystem::path& relative,
                                                   standin::MissingFolders missing);

// Writes one line on standard error in the stand-in's name, as every stand-in prints its lines
// (StandInFiles/PrintedLines.h): "Foundation stand-in: TEXT".
void ReportStandIn(const std::string& text);

// The same, but for the line said last so: a store or a folder refused again for the same reason in
// the calls that follow is said once (the preferences are reached and read when a value is copied,
// and again when they are synchronised). An empty text says nothing, and lets the next be said.
void ReportStandInOnce(const std::string& text);

// Where the root comes from, for a line about a folder under it: "its root folder comes from HOME
// (BRIMLOW_FOUNDATION_ROOT, else BRIMLOW_STANDIN_ROOT, else HOME names it)".
std::string StandInRootOrigin();

} // namespace foundation
