#include "PluginBase/Misc/ReplacingFile.h"

#include <fmt/format.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <fcntl.h>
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

// The process's id, which with the mark of its space (ProcessIdSpace) tells its partial files from
// those other processes write beside them.
uint32_t ProcessId()
{
#ifdef _WIN32
    return static_cast<uint32_t>(::_getpid());
#else
    return static_cast<uint32_t>(::getpid());
#endif
}

// FNV-1a, 64 bits, continued over the bytes.
uint64_t Hash(uint64_t hash, std::string_view bytes)
{
    for (const char byte : bytes)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3;
    return hash;
}

// The mark of the space in which the process's id is its own, as the host that loads the plug-in
// reads it to tell its own partial files from those of every other process: the hash of the
// machine's boot id followed by the name of the process's PID namespace, each text up to 64 bytes.
// Process ids repeat across PID namespaces (containers) and across machines that share a folder;
// the id and the mark together do not. Systems without those texts (macOS, Windows) give the mark
// of no text, and the process id alone tells their processes apart.
uint64_t ProcessIdSpace()
{
    constexpr size_t kTextBytes = 64;
    uint64_t hash = 0xcbf29ce484222325;
    std::ifstream bootId("/proc/sys/kernel/random/boot_id", std::ios::binary);
    char text[kTextBytes];
    bootId.read(text, kTextBytes);
    hash = Hash(hash, std::string_view(text, static_cast<size_t>(bootId.gcount())));
    std::error_code error;
    const std::string pidNamespace = std::filesystem::read_symlink("/proc/self/ns/pid", error).string();
    return Hash(hash, std::string_view(pidNamespace).substr(0, kTextBytes));
}

// "TARGET.PPPPPPPP.SSSSSSSSSSSSSSSS.RRRRRRRR.saving": the process's id, the mark of its id's space
// and a random number, in lowercase hexadecimal digits, so that two writers of one target (two
// renders, two hosts) never pick the same partial file and a host that is interrupted can tell its
// own partial files from those of every other process; TARGET's name is cut at its end where the
// whole would be longer than its folder takes. A target whose own name is too long keeps it:
// opening the file then fails as opening the target would.
std::filesystem::path PartialName(const std::filesystem::path& target)
{
    std::filesystem::path::string_type name = target.filename().native();
    const std::filesystem::path suffix =
        fmt::format(".{:08x}.{:016x}.{:08x}.saving", ProcessId(), ProcessIdSpace(), std::random_device{}());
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

// Puts the closed file on the disk, so that once it takes the target's name a crash or a power cut
// leaves the old file or the new, never an empty one. The file is opened again: the flush takes
// what every handle of the file wrote.
std::error_code FlushToDisk(const std::filesystem::path& file)
{
#ifdef _WIN32
    // FlushFileBuffers needs a handle with write access.
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {static_cast<int>(GetLastError()), std::system_category()};
    DWORD error = FlushFileBuffers(handle) ? ERROR_SUCCESS : GetLastError();
    if (!CloseHandle(handle) && error == ERROR_SUCCESS)
        error = GetLastError();
    return {static_cast<int>(error), std::system_category()};
#else
    // fsync takes a descriptor open for reading alike.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {errno, std::generic_category()};
    int error = ::fsync(descriptor) == 0 ? 0 : errno;
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    return {error, std::generic_category()};
#endif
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
    // Before the permissions: a target's read-only permissions would keep the file from being opened
    // to be flushed on Windows.
    error = FlushToDisk(mPartial);
    if (error)
        return error;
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
