#pragma once

#include "PluginBase/Misc/FileFilters.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace qe {

// Asks the user for a file to save, through the host's save dialog, with the file types listed.
// Returns the chosen path, or the empty path when the user cancelled. Throws qe::Exception when
// the host cannot run the dialog. Call inside a host call, on the host's user-interface thread.
std::filesystem::path SaveFileDialog(std::string_view title, const std::vector<FileFilters>& filters);

} // namespace qe
