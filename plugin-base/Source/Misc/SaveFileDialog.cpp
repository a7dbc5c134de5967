/*
 * Forwards the title and filters to SaveFileDialogAE and returns its path unchanged.
 */
#include "PluginBase/Misc/SaveFileDialog.h"

#include "PluginBase/Misc/AE/SaveFileDialogAE.h"

namespace qe {

std::filesystem::path SaveFileDialog(std::string_view title, const std::vector<FileFilters>& filters)
{
    return SaveFileDialogAE(title, filters);
}

} // namespace qe
