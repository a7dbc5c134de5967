#pragma once

// Command lines and messages written with the names of a test's folder's files, as "{m.ply}".

#include <filesystem>
#include <string>

namespace brimlow::test {

// Replaces every "{NAME}" of the text with the folder's file of that name.
inline std::string InFolder(std::string text, const std::filesystem::path& folder)
{
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open)) {
        const size_t close = text.find('}', open);
        const std::string path = (folder / text.substr(open + 1, close - open - 1)).string();
        text.replace(open, close - open + 1, path);
        open += path.size();
    }
    return text;
}

} // namespace brimlow::test
