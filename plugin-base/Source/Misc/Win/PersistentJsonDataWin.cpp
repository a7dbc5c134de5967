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

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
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

// The bytes of a section file for the JSON reader, taken from the file a block at a time, and no
// more than PersistentJsonData::kLargestSectionFile of them: a reader that asks for more is given
// the end, and the file is noted as running past the bound where it holds more. The reader stops
// at its value's end, so the file is read no further than the block that holds it.
class SectionText final : public std::streambuf {
public:
    explicit SectionText(FILE* file) : mFile(file) {}

    // Whether the reader asked for a byte past the bound that the file holds.
    bool PastTheBound() const { return mPastTheBound; }
    // Whether a read of the file failed.
    bool ReadFailed() const { return std::ferror(mFile) != 0; }

protected:
    int_type underflow() override
    {
        const size_t left = PersistentJsonData::kLargestSectionFile - mTaken;
        if (left == 0) {
            mPastTheBound = mPastTheBound || std::fgetc(mFile) != EOF;
            return traits_type::eof();
        }
        const size_t count = std::fread(mBlock, 1, std::min(sizeof(mBlock), left), mFile);
        if (count == 0)
            return traits_type::eof();
        mTaken += count;
        setg(mBlock, mBlock, mBlock + count);
        return traits_type::to_int_type(mBlock[0]);
    }

private:
    FILE* mFile;
    size_t mTaken = 0;
    bool mPastTheBound = false;
    char mBlock[4096];
};

// Refuses a section file whose reading ended for want of bytes the bound or the file would not
// give: its first value runs past the bound, or a read failed.
void CheckWhatWasRead(const SectionText& text, const std::filesystem::path& path)
{
    if (text.PastTheBound())
        QE_THROW(kErrInternalStructDamaged,
                 "Failed to read file: {}: its JSON value runs past {} bytes, the most a settings file may hold",
                 PathToUTF8(path), PersistentJsonData::kLargestSectionFile);
    if (text.ReadFailed())
        QE_THROW(kErrInternalStructDamaged, "Failed to read file: {}", PathToUTF8(path));
}

// Writes the text in text mode beside the file and renames it over the file once it is complete,
// so that a failed write or a killed host leaves the stored file as it was. The section's own name
// is replaced: a link there is followed only under the rule for links (ReplacingFile.h).
// `path` opens the file, `named` names it.
void WriteSection(const std::filesystem::path& path, const std::filesystem::path& named, const std::string& text)
{
    ReplacingFile file(path, ReplacingFile::Mode::Text);
    if (file.GetOpenError())
        QE_THROW(kErrInternalStructDamaged, "Failed to open file for writing: {}", PathToUTF8(named));
    if (file.Write(text.data(), text.size()) || file.Commit())
        QE_THROW(kErrInternalStructDamaged, "Failed to write file: {}", PathToUTF8(named));
}

// The folder of the sections, made with any missing parent; fails with the file-system library's
// error for create_directories. Where other users may write a folder on the way, a link there is
// followed only under the rule for links (FolderWalk.h), and the error is the one that library
// raises ("cannot create directories"). The folder reached is held, and listed and its files opened
// through it, never by its path: no name below it is looked up again, so that a folder swapped for
// a link meanwhile leads nowhere else.
class SectionsFolder {
public:
    explicit SectionsFolder(std::filesystem::path folder) : mFolder(std::move(folder))
    {
#ifdef _WIN32
        std::filesystem::create_directories(mFolder);
#else
        if (const std::error_code error = WalkToFolder(mFolder, true, mHeld))
            throw std::filesystem::filesystem_error("cannot create directories", mFolder, error);
#endif
    }

    // The file `name` of the folder as the user knows it, for messages.
    std::filesystem::path Named(const std::filesystem::path& name) const { return mFolder / name; }
    // The path that opens the file `name` of the folder: through the folder held, which resolves no
    // name but the last.
    std::filesystem::path Reached(const std::filesystem::path& name) const
    {
#ifdef _WIN32
        return Named(name);
#else
        return std::filesystem::path("/proc/self/fd/" + std::to_string(mHeld.GetDescriptor())) / name;
#endif
    }

    // Calls `take` with the name of each of the folder's entries, "." and ".." left out, in the
    // file system's order. A listing that cannot be opened or advanced raises the file-system
    // library's error.
    template <class Take>
    void List(Take take) const
    {
#ifdef _WIN32
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(mFolder))
            take(entry.path().filename());
#else
        const int descriptor = ::openat(mHeld.GetDescriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const std::unique_ptr<DIR, FolderCloser> listing(descriptor < 0 ? nullptr : ::fdopendir(descriptor));
        if (!listing) {
            const std::error_code error(errno, std::generic_category());
            if (descriptor >= 0)
                ::close(descriptor);
            throw std::filesystem::filesystem_error("directory iterator cannot open directory", mFolder, error);
        }
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(listing.get());
            if (entry == nullptr && errno != 0)
                throw std::filesystem::filesystem_error("directory iterator cannot advance", mFolder,
                                                        std::error_code(errno, std::generic_category()));
            if (entry == nullptr)
                return;
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..")
                take(std::filesystem::path(name));
        }
#endif
    }

private:
#ifndef _WIN32
    struct FolderCloser {
        void operator()(DIR* listing) const { ::closedir(listing); }
    };
#endif

    std::filesystem::path mFolder;
#ifndef _WIN32
    HeldFolder mHeld;
#endif
};

} // namespace

// A section file that cannot be read or parsed, runs past the bound, or nests too deep to be
// written back, fails the load, and with it the plug-in's start, as such a stored section does on
// macOS; nothing is written then.
void PersistentJsonData::LoadSections()
{
    const SectionsFolder folder(GetBaseDir("AE"));

    std::lock_guard lock(mMutex);
    mSections.clear();
    folder.List([&](const std::filesystem::path& name) {
        if (name.extension().native() != std::filesystem::path(".json").native())
            return;
        const File file(_wfopen(PathToWide(folder.Reached(name)).c_str(), L"r"));
        if (!file)
            QE_THROW(kErrInternalStructDamaged, "Failed to open file for reading: {}", PathToUTF8(folder.Named(name)));
        SectionText text(file.get());
        try {
            AddStoredSection(PathToUTF8(name.stem()), text, /*strict*/ false);
        } catch (const nlohmann::json::parse_error&) {
            CheckWhatWasRead(text, folder.Named(name));
            throw;
        }
        CheckWhatWasRead(text, folder.Named(name));
    });
}

// A section whose text would run past the bound is not written: its file stays as it was.
void PersistentJsonData::SaveSections()
{
    const SectionsFolder folder(GetBaseDir("AE"));

    std::lock_guard lock(mMutex);
    for (const auto& [name, section] : mSections) {
        const std::filesystem::path file(UTF8ToUTF16(name) + u".json");
        // Made before the file is opened, so that a value that cannot be written leaves the file as it was.
        const std::optional<std::string> text = Dump(section.mValue.Root());
        if (!text)
            QE_THROW(kErrInternalStructDamaged,
                     "Failed to write file: {}: its text would run past {} bytes, the most a settings file may hold",
                     PathToUTF8(folder.Named(file)), kLargestSectionFile);
        WriteSection(folder.Reached(file), folder.Named(file), *text);
    }
}

} // namespace qe
