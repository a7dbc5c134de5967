#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qe {

// One entry of a file dialog's list of file types: its name (UTF-8) and its extensions, without
// the dot, in order.
struct FileFilters {
    std::string mName;
    std::vector<std::string> mExtensions;

    // The extensions in order, each after `prefix`, with `separator` between them: the extensions
    // ply and splat with ";" and "*." give "*.ply;*.splat".
    std::string GetExtensionsStr(std::string_view separator, std::string_view prefix) const;
};

} // namespace qe
