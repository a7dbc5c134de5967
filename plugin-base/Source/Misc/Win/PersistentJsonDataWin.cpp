// The Windows store of the persistent settings: one file per section, "<section>.json", in
// "<roaming application data>\vantorel\Plugins\<plug-in name>AE", written in text mode.
#include "PluginBase/Misc/PersistentJsonData.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Identity.h"
#include "PluginBase/Misc/FolderWalk.h"
#include "PluginBase/Misc/ReplacingFile.h"
#include "PluginBase/StringUtils.h"

#include <shlobj.h>
#include <stdio.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace qe {

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::filesystem::path GetBaseDir(const char* suffix)
{
    WCHAR appData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)))
        QE_THROW(kErrInternalStructDamaged, "Failed to get CSIDL_APPDATA directory.");
    return std::filesystem::path(StrAsUTF8(WideToUTF8(appData))) / "vantorel" / "Plugins" /
           (std::string(GetPluginNameWithoutSpaces()) + suffix);
}

// The text of a section file, of which the first JSON value is the section (the rest is not read). A
// file that cannot be opened or read fails with its path.
std::string ReadSection(const std::filesystem::path& path)
{
    const File file(_wfopen(PathToWide(path).c_str(), L"r"));
    if (!file)
        QE_THROW(kErrInternalStructDamaged, "Failed to open file for reading: {}", PathToUTF8(path));
    std::string text;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0)
        text.append(buffer, count);
    if (std::ferror(file.get()))
        QE_THROW(kErrInternalStructDamaged, "Failed to read file: {}", PathToUTF8(path));
    return text;
}

// Writes the text in text mode beside the file and renames it over the file once it is complete,
// so that a failed write or a killed host leaves the stored file as it was. The section's own name
// is replaced: a link there is followed only under the rule for links (ReplacingFile.h).
void WriteSection(const std::filesystem::path& path, const std::string& text)
{
    ReplacingFile file(path, ReplacingFile::Mode::Text);
    if (file.GetOpenError())
        QE_THROW(kErrInternalStructDamaged, "Failed to open file for writing: {}", PathToUTF8(path));
    if (file.Write(text.data(), text.size()) || file.Commit())
        QE_THROW(kErrInternalStructDamaged, "Failed to write file: {}", PathToUTF8(path));
}

// Makes the folder of the sections and any missing parent; fails with the file-system library's
// error for create_directories. Where other users may write a folder on the way, a link there is
// followed only under the rule for links (FolderWalk.h), and the error is the one that library
// raises ("cannot create directories").
void MakeFolders(const std::filesystem::path& folder)
{
#ifdef _WIN32
    std::filesystem::create_directories(folder);
#else
    HeldFolder made;
    if (const std::error_code error = WalkToFolder(folder, true, made))
        throw std::filesystem::filesystem_error("cannot create directories", folder, error);
#endif
}

} // namespace

// A section file that cannot be read or parsed, or nests too deep to be written back, fails the
// load, and with it the plug-in's start, as such a stored section does on macOS; nothing is written then.
void PersistentJsonData::LoadSections()
{
    const std::filesystem::path folder = GetBaseDir("AE");
    MakeFolders(folder);

    std::lock_guard lock(mMutex);
    mSections.clear();
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension().native() != std::filesystem::path(".json").native())
            continue;
        AddStoredSection(PathToUTF8(path.stem()), ReadSection(path), /*strict*/ false);
    }
}

void PersistentJsonData::SaveSections()
{
    const std::filesystem::path folder = GetBaseDir("AE");
    MakeFolders(folder);

    std::lock_guard lock(mMutex);
    for (const auto& [name, section] : mSections) {
        const std::filesystem::path path = folder / std::filesystem::path(UTF8ToUTF16(name) + u".json");
        // Made before the file is opened, so that a value that cannot be written leaves the file as it was.
        WriteSection(path, Dump(section.mValue));
    }
}

} // namespace qe
