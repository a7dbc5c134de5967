#include "BrimlowHost/files/StandInStores.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

namespace brimlow::host {

namespace {

// A stand-in's root folder as the stand-in finds it: its own variable (set but empty: none), else
// its folder under BRIMLOW_STANDIN_ROOT, else under "$HOME/.brimlow".
std::optional<std::filesystem::path> StandInRoot(const char* variable, const char* name)
{
    if (const char* root = std::getenv(variable))
        return *root != '\0' ? std::optional(std::filesystem::path(root)) : std::nullopt;
    if (const char* all = std::getenv("BRIMLOW_STANDIN_ROOT"); all != nullptr && *all != '\0')
        return std::filesystem::path(all) / name;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".brimlow" / name;
    return std::nullopt;
}

std::optional<std::filesystem::path> FoundationRoot()
{
    return StandInRoot("BRIMLOW_FOUNDATION_ROOT", "foundation");
}

std::optional<std::filesystem::path> Win32Root()
{
    return StandInRoot("BRIMLOW_WIN32_ROOT", "win32");
}

// The folder and every folder in it (not through links).
std::vector<std::filesystem::path> FolderTree(const std::filesystem::path& top)
{
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(top, error)))
        return folders;
    folders.push_back(top);
    auto entry = std::filesystem::recursive_directory_iterator(
        top, std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
        if (entry->is_directory(error) && !entry->is_symlink(error))
            folders.push_back(entry->path());
    return folders;
}

std::vector<std::filesystem::path> ClipboardFiles()
{
    std::vector<std::filesystem::path> files;
    if (const auto root = FoundationRoot())
        files.push_back(*root / "Pasteboards" / "com.apple.pasteboard.clipboard.json");
    if (const auto root = Win32Root())
        files.push_back(*root / "Clipboard");
    return files;
}

} // namespace

std::vector<WatchedPartialFiles> WatchStandInStores()
{
    std::vector<WatchedPartialFiles> watches;
    if (const auto root = FoundationRoot()) {
        watches.push_back(WatchedPartialFiles::InFolder(*root / "Library" / "Preferences", "CurrentApplication.json"));
        watches.push_back(WatchedPartialFiles::InFolder(*root / "Pasteboards", ""));
    }
    if (const auto root = Win32Root()) {
        watches.push_back(WatchedPartialFiles::InFolder(*root, "Clipboard"));
        for (const std::filesystem::path& folder : FolderTree(*root / "AppData" / "Roaming"))
            watches.push_back(WatchedPartialFiles::InFolder(folder, ""));
    }
    return watches;
}

ClipboardReplacement::ClipboardReplacement()
{
    for (std::filesystem::path& file : ClipboardFiles()) {
        Noted noted{.file = std::move(file)};
        noted.held = ::open(noted.file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat status {};
        if (noted.held >= 0 && ::fstat(noted.held, &status) == 0) {
            noted.device = status.st_dev;
            noted.inode = status.st_ino;
        }
        mNoted.push_back(std::move(noted));
    }
}

ClipboardReplacement::~ClipboardReplacement()
{
    for (const Noted& noted : mNoted)
        if (noted.held >= 0)
            ::close(noted.held);
}

bool ClipboardReplacement::Replaced() const
{
    for (const Noted& noted : mNoted) {
        struct stat status {};
        if (::lstat(noted.file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            (noted.held < 0 || status.st_dev != noted.device || status.st_ino != noted.inode))
            return true;
    }
    return false;
}

} // namespace brimlow::host
