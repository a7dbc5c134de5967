// The Windows store of the persistent settings: one file per section, "<section>.json", in
// "<roaming application data>\vantorel\Plugins\<plug-in name>AE", written in text mode.
#include "PluginBase/Misc/PersistentJsonData.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Identity.h"
#include "PluginBase/Misc/ReplacingFile.h"
#include "PluginBase/StringUtils.h"

#include <corecrt_wstdio.h>
#include <shlobj.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace qe {

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::string PathText(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path GetBaseDir(const char* suffix)
{
    WCHAR appData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)))
        QE_THROW(kErrInternalStructDamaged, "Failed to get CSIDL_APPDATA directory.");
    return std::filesystem::path(std::u16string(appData)) / "vantorel" / "Plugins" /
           (std::string(GetPluginNameWithoutSpaces()) + suffix);
}

std::string ReadAll(FILE* file)
{
    std::string text;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, count);
    return text;
}

} // namespace

void PersistentJsonData::LoadSections()
{
    const std::filesystem::path folder = GetBaseDir("AE");
    std::filesystem::create_directories(folder);

    std::lock_guard lock(mMutex);
    mSections.clear();
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension().native() != std::filesystem::path(".json").native())
            continue;
        const std::string name = UTF16ToUTF8(path.stem().u16string());
        const File file(_wfopen(path.u16string().c_str(), u"r"));
        if (!file)
            QE_THROW(kErrInternalStructDamaged, "Failed to open file for reading: {}", PathText(path));
        // One JSON value; text after it is not read.
        std::istringstream text(ReadAll(file.get()));
        text >> mSections[name].mValue;
    }
}

void PersistentJsonData::SaveSections()
{
    const std::filesystem::path folder = GetBaseDir("AE");
    std::filesystem::create_directories(folder);

    std::lock_guard lock(mMutex);
    for (const auto& [name, section] : mSections) {
        const std::filesystem::path path = folder / std::filesystem::path(UTF8ToUTF16(name) + u".json");
        // Made before the file is opened, so that a value that cannot be written leaves the file as it was.
        const std::string text = Dump(section.mValue);
        // Written beside the section's file and renamed over it once whole: a failed write or a
        // killed host leaves the earlier file.
        ReplacingFile replacing(path);
        File file(_wfopen(replacing.GetPath().u16string().c_str(), u"w"));
        if (!file)
            QE_THROW(kErrInternalStructDamaged, "Failed to open file for writing: {}", PathText(path));
        const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
        if (std::fclose(file.release()) != 0 || !written || replacing.Commit())
            QE_THROW(kErrInternalStructDamaged, "Failed to write file: {}", PathText(path));
    }
}

} // namespace qe
