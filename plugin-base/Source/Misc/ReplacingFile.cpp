#include "PluginBase/Misc/ReplacingFile.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <type_traits>

#ifdef _WIN32
#include <process.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace qe {

namespace {

// More symbolic links in a row than Linux follows (40) are taken for a loop.
constexpr int kMostLinks = 40;

// The file that a write of the target makes or replaces: where its symbolic links lead, link by link
// (a relative link from its own link's folder), whether or not that file exists yet, as opening the
// target for writing would; the links stay. Nothing where no file can be written there: a loop, or a
// link that cannot be read.
std::optional<std::filesystem::path> FollowLink(const std::filesystem::path& target)
{
    std::filesystem::path file = target;
    for (int links = 0;; ++links) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, error)))
            return file;
        if (links == kMostLinks)
            return std::nullopt;
        const std::filesystem::path linked = std::filesystem::read_symlink(file, error);
        if (error)
            return std::nullopt;
        // Never made normal: a ".." after a linked folder leads where the system leads it.
        file = file.parent_path() / linked; // an absolute link replaces the folder
    }
}

// The longest file name the folder takes, in the units of the path's native text.
size_t MaxFileNameLength(const std::filesystem::path& folder)
{
#ifdef _WIN32
    static_cast<void>(folder);
    return 255; // UTF-16 units, on NTFS, ReFS, exFAT and FAT alike
#else
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
#endif
}

// Whether the unit of a name's native text continues a character: a UTF-8 continuation byte or
// the low half of a UTF-16 surrogate pair. A name is never cut there.
bool ContinuesCharacter(std::filesystem::path::value_type unit)
{
    const auto code = static_cast<std::make_unsigned_t<std::filesystem::path::value_type>>(unit);
    return sizeof(unit) == 1 ? (code & 0xC0) == 0x80 : (code & 0xFC00) == 0xDC00;
}

// The process's id, which tells its partial files from those other processes write beside them.
uint32_t ProcessId()
{
#ifdef _WIN32
    return static_cast<uint32_t>(::_getpid());
#else
    return static_cast<uint32_t>(::getpid());
#endif
}

// "TARGET.PPPPPPPP.RRRRRRRR.saving": the process's id and a random number, each as eight lowercase
// hexadecimal digits, so that two writers of one target (two renders, two hosts) never pick the same
// partial file and a host that is interrupted can tell its own partial files from those of other
// processes; TARGET's name is cut at its end where the whole would be longer than its folder takes.
// A target whose own name is too long keeps it: opening the file then fails as opening the target
// would.
std::filesystem::path PartialName(const std::filesystem::path& target)
{
    std::filesystem::path::string_type name = target.filename().native();
    const std::filesystem::path suffix = fmt::format(".{:08x}.{:08x}.saving", ProcessId(), std::random_device{}());
    const size_t added = suffix.native().size();
    const size_t nameMax = MaxFileNameLength(target.parent_path());
    if (name.size() <= nameMax && name.size() + added > nameMax) {
        size_t kept = nameMax > added ? nameMax - added : 0;
        while (kept > 0 && ContinuesCharacter(name[kept]))
            --kept;
        name.resize(kept);
    }
    return target.parent_path() / (name + suffix.native());
}

} // namespace

ReplacingFile::ReplacingFile(const std::filesystem::path& target)
{
    // Links that lead nowhere a file can be written: the target is opened as given, and that open
    // fails as the system's would, never replacing the link.
    const std::optional<std::filesystem::path> followed = FollowLink(target);
    mTarget = followed.value_or(target);
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::status(mTarget, ignored);
    mInPlace = !followed || (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
                             !std::filesystem::is_directory(status));
    mPartial = mInPlace ? mTarget : PartialName(mTarget);
}

ReplacingFile::~ReplacingFile()
{
    std::error_code ignored;
    if (!mCommitted && !mInPlace)
        std::filesystem::remove(mPartial, ignored);
}

std::error_code ReplacingFile::Commit()
{
    std::error_code error;
    if (mInPlace) {
        mCommitted = true;
        return error;
    }
    const std::filesystem::file_status old = std::filesystem::status(mTarget, error);
    if (std::filesystem::is_regular_file(old))
        std::filesystem::permissions(mPartial, old.permissions(), error); // best effort, as a copy would
    // Replaces an existing target on every platform (MoveFileEx with MOVEFILE_REPLACE_EXISTING on Windows).
    error.clear();
    std::filesystem::rename(mPartial, mTarget, error);
    mCommitted = !error;
    return error;
}

} // namespace qe
