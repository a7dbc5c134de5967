/*
 * Joins the filter's extensions into one text, each behind the prefix: "png" and "jpg" with ";"
 * and "*." give "*.png;*.jpg".
 */
#include "PluginBase/Misc/FileFilters.h"

namespace qe {

std::string FileFilters::GetExtensionsStr(std::string_view separator, std::string_view prefix) const
{
    std::string text;
    for (const std::string& extension : mExtensions) {
        if (!text.empty())
            text += separator;
        text += prefix;
        text += extension;
    }
    return text;
}

} // namespace qe
