#pragma once

#include "PluginBase/Misc/FileFilters.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qe {

// The save dialog of this host: a host script that shows the platform's dialog and answers the
// chosen file's full path, or the empty text when cancelled. Throws qe::Exception 512 when the
// host offers no scripting, and the host's error when the script fails.
std::filesystem::path SaveFileDialogAE(std::string_view title, const std::vector<FileFilters>& filters);

// The script that SaveFileDialogAE runs. The filters become "Name:*.a;*.b,Other:*.c"; the title
// and the filter text are escaped for the script's string literals.
std::string MakeSaveFileDialogScript(std::string_view title, const std::vector<FileFilters>& filters);

} // namespace qe
