#include "PluginBase/Misc/AE/SaveFileDialogAE.h"

#include "PluginBase/AE/AEGP/Suites.h"
#include "PluginBase/AE/Exception.h"
#include "PluginBase/StringUtils.h"

#include <fmt/format.h>

namespace qe {

namespace {

std::string FilterText(const std::vector<FileFilters>& filters)
{
    std::string text;
    for (const FileFilters& filter : filters) {
        if (!text.empty())
            text += ',';
        text += filter.mName;
        text += ':';
        text += filter.GetExtensionsStr(";", "*.");
    }
    return text;
}

} // namespace

// The texts are escaped: a quote or backslash in a title would otherwise end the string literal
// and run the rest as script.
std::string MakeSaveFileDialogScript(std::string_view title, const std::vector<FileFilters>& filters)
{
    return fmt::format("var result = File.saveDialog(\"{}\", \"{}\")"
                       "\nif (result == null) {{\n    \"\"\n}} else {{\n    result.fsName\n}}",
                       AEGP::Suites::EscapeJSON(title), AEGP::Suites::EscapeJSON(FilterText(filters)));
}

std::filesystem::path SaveFileDialogAE(std::string_view title, const std::vector<FileFilters>& filters)
{
    AEGP::Suites suites;
    if (!suites.IsScriptingAvailable())
        QE_THROW(kErrInternalStructDamaged, "Failed to show the file save dialog because scripting is not available.");
    return std::filesystem::path(suites.ExecuteScript(StrAsUTF8(MakeSaveFileDialogScript(title, filters))));
}

} // namespace qe
