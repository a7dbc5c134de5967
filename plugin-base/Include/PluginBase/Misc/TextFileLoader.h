#pragma once

#include "PluginBase/MakeUnique.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qe {

// One opened embedded text file. The text is not NUL-terminated and points into the plug-in's
// read-only data: it stays valid while the plug-in is loaded, also after the loader is gone.
class TextFileInfo {
public:
    virtual ~TextFileInfo() = default;
    virtual std::string_view GetText() const = 0;
};

// The embedded text files of the plug-in (its parameter scripts), opened by relative path as if
// they were files. Filled in the constructor and only read afterwards: any number of threads
// may Load at once. Owned by the plug-in object from global setup to global setdown.
class TextFileLoader {
public:
    using Registration = void (*)(TextFileLoader& loader);

    // Enters the plug-in's files through qe::RegisterTextFiles.
    TextFileLoader();
    // Enters the files through the given function instead (tests).
    explicit TextFileLoader(Registration registration);

    // Enters a file under its path, compared byte for byte (no normalisation); a later entry of
    // the same path replaces the earlier one. The text must outlive every loaded file.
    void Register(std::string path, std::string_view text);

    // The file registered under exactly this path; throws qe::Exception 512
    // "Failed to open text file \"{path}\"" for any other path.
    UniquePtr<TextFileInfo> Load(const std::filesystem::path& path) const;

private:
    std::unordered_map<std::string, std::string_view> mFiles;
};

// Defined by the plug-in: enters its embedded text files (see brimlow_embed_text_files in
// cmake/Embed.cmake, which generates it). Called only from the loader's constructor.
void RegisterTextFiles(TextFileLoader& loader);

} // namespace qe
