#include "PluginBase/Misc/ReplacingFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <random>
#include <string_view>
#include <type_traits>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qe {

namespace {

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

// "NAME.PPPPPPPP.SSSSSSSSSSSSSSSS.RRRRRRRR.saving" for the target's name: the process's id, the mark
// of its id's space and a random number, in lowercase hexadecimal digits, so that two writers of one
// target (two renders, two hosts) never pick the same partial file and a host that is interrupted
// can tell its own partial files from those of every other process; NAME is cut at its end where
// the whole would be longer than `nameMax`, its folder's longest name. A target whose own name is
// too long keeps it: making the file then fails as making the target would.
std::filesystem::path::string_type PartialName(std::filesystem::path::string_type name, size_t nameMax)
{
    const std::filesystem::path suffix =
        fmt::format(".{:08x}.{:016x}.{:08x}.saving", ProcessId(), ProcessIdSpace(), std::random_device{}());
    const size_t added = suffix.native().size();
    if (name.size() <= nameMax && name.size() + added > nameMax) {
        size_t kept = nameMax > added ? nameMax - added : 0;
        while (kept > 0 && ContinuesCharacter(name[kept]))
            --kept;
        name.resize(kept);
    }
    return name + suffix.native();
}

// The bytes as text mode stores them: a carriage return before each line feed.
std::string WithCarriageReturns(const char* data, size_t size)
{
    std::string text;
    text.reserve(size + static_cast<size_t>(std::count(data, data + size, '\n')));
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            text += '\r';
        text += data[i];
    }
    return text;
}

// A new partial file is made under a fresh name where another has the one picked.
constexpr int kNameAttempts = 100;

#ifdef _WIN32

std::error_code LastError()
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}

// More symbolic links in a row than Linux follows (40) are taken for a loop.
constexpr int kMostLinks = 40;

// The file that a write of the target makes or replaces: where its symbolic links lead, link by link
// (a relative link from its own link's folder), whether or not that file exists yet, as opening the
// target for writing would; the links stay. Nothing where no file can be written there: a loop, or a
// link that cannot be read.
std::optional<std::filesystem::path> FollowLinks(const std::filesystem::path& target)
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

#else

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

// The longest file name the held folder takes, in bytes.
size_t MaxFileNameLength(int folder)
{
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

// Makes a new partial file for the file named `target` in the held folder, never through a link at
// its name: its descriptor, open for writing, and its name in `partial`; -1 with errno set.
int MakePartialFile(int folder, const std::string& target, std::string& partial)
{
    const size_t nameMax = MaxFileNameLength(folder);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        partial = PartialName(target, nameMax);
        const int file = ::openat(folder, partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file >= 0 || errno != EEXIST)
            return file;
    }
    errno = EEXIST;
    return -1;
}

// Opens for writing the very pipe or device found (`looked`) at the name, where the rule lets this
// process write it in place (IsTrustedEntry: this user's or root's, and not named by another); -1 with
// errno set, EACCES where the rule refuses it. The open may wait (a pipe with no reader yet), so the
// file is checked before: opened as it is (O_PATH) and then through /proc/self/fd, which opens that
// very file; without them, it is opened without waiting and checked after.
int OpenInPlace(int folder, const std::string& name, const struct stat& looked)
{
    if (!IsTrustedEntry(folder, looked)) {
        errno = EACCES;
        return -1;
    }
    const auto isLooked = [&looked](int file) {
        struct stat status {};
        return ::fstat(file, &status) == 0 && status.st_dev == looked.st_dev && status.st_ino == looked.st_ino;
    };
#ifdef O_PATH
    const int checked = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (checked < 0)
        return -1;
    int file = -1;
    if (isLooked(checked)) {
        file = ::open(("/proc/self/fd/" + std::to_string(checked)).c_str(), O_WRONLY | O_CLOEXEC);
    } else {
        errno = EAGAIN; // replaced since the look
    }
    const int error = errno;
    ::close(checked);
    errno = error;
    if (file >= 0 || errno != ENOENT)
        return file;
#endif
    const int opened = ::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0)
        return -1;
    if (isLooked(opened) && ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK) == 0)
        return opened;
    ::close(opened);
    errno = EAGAIN; // replaced since the look
    return -1;
}

#endif

} // namespace

ReplacingFile::ReplacingFile(const std::filesystem::path& target, Mode mode) : mMode(mode)
{
    Open(target);
}

std::error_code ReplacingFile::Write(const void* data, size_t size)
{
    if (mOpenError)
        return mOpenError;
    if (mError || mClosed)
        return mError ? mError : std::make_error_code(std::errc::bad_file_descriptor);
    const char* bytes = static_cast<const char*>(data);
    if (mMode == Mode::Binary) {
        mError = WriteAll(bytes, size);
    } else {
        const std::string text = WithCarriageReturns(bytes, size);
        mError = WriteAll(text.data(), text.size());
    }
    return mError;
}

std::error_code ReplacingFile::Close()
{
    if (mOpenError)
        return mOpenError;
    if (!mClosed) {
        mClosed = true;
        const std::error_code closed = CloseFile(!mError);
        if (!mError)
            mError = closed;
    }
    return mError;
}

#ifdef _WIN32

void ReplacingFile::Open(const std::filesystem::path& target)
{
    // Links that lead nowhere a file can be written: the target is opened as given, and that open
    // fails as the system's would, never replacing the link.
    const std::optional<std::filesystem::path> followed = FollowLinks(target);
    mDestination = followed.value_or(target);
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::status(mDestination, ignored);
    mInPlace = !followed || (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
                             !std::filesystem::is_directory(status));
    HANDLE file = INVALID_HANDLE_VALUE;
    if (mInPlace) {
        file = CreateFileW(mDestination.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        mReplaces = std::filesystem::is_regular_file(status);
        mPermissions = static_cast<uint32_t>(status.permissions() & std::filesystem::perms::all);
        constexpr size_t kNameMax = 255; // UTF-16 units, on NTFS, ReFS, exFAT and FAT alike
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            mPartial = mDestination.parent_path() / PartialName(mDestination.filename().native(), kNameMax);
            file = CreateFileW(mPartial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
                break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        mOpenError = LastError();
        mPartial.clear();
        return;
    }
    mFile = file;
}

std::error_code ReplacingFile::WriteAll(const char* data, size_t size)
{
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(mFile, data, chunk, &written, nullptr))
            return LastError();
        data += written;
        size -= written;
    }
    return {};
}

std::error_code ReplacingFile::CloseFile(bool complete)
{
    std::error_code error;
    if (complete && !mInPlace && !FlushFileBuffers(mFile))
        error = LastError();
    if (!CloseHandle(mFile) && !error)
        error = LastError();
    mFile = nullptr;
    // Its permission bits alone, as a copy's, best effort: a read-only target stays read-only.
    std::error_code ignored;
    if (complete && !error && mReplaces)
        std::filesystem::permissions(mPartial, static_cast<std::filesystem::perms>(mPermissions), ignored);
    return error;
}

std::error_code ReplacingFile::Commit()
{
    if (const std::error_code error = Close())
        return error;
    if (!mInPlace && !MoveFileExW(mPartial.c_str(), mDestination.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return LastError();
    mCommitted = true;
    return {};
}

ReplacingFile::~ReplacingFile()
{
    if (mFile != nullptr)
        CloseHandle(mFile);
    if (!mCommitted && !mPartial.empty())
        DeleteFileW(mPartial.c_str());
}

#else

void ReplacingFile::Open(const std::filesystem::path& target)
{
    if ((mOpenError = WalkToPlace(target, mFolder, mName)))
        return;
    const int folder = mFolder.GetDescriptor();
    struct stat found {};
    const bool exists = ::fstatat(folder, mName.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        mOpenError = LastError();
        return;
    }
    if (exists && S_ISDIR(found.st_mode)) {
        mOpenError = std::make_error_code(std::errc::is_a_directory);
        return;
    }
    // A device or a pipe: moving a file over it would replace it. A link put at the name since the
    // walk is replaced, never followed.
    mInPlace = exists && !S_ISREG(found.st_mode) && !S_ISLNK(found.st_mode);
    // Another user's file leaves the partial file the mode a new file gets.
    mReplaces = exists && S_ISREG(found.st_mode) && found.st_uid == ::geteuid();
    mPermissions = found.st_mode & 0777;
    mFile = mInPlace ? OpenInPlace(folder, mName, found) : MakePartialFile(folder, mName, mPartial);
    if (mFile < 0) {
        mOpenError = LastError();
        mPartial.clear();
    }
}

std::error_code ReplacingFile::WriteAll(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(mFile, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return LastError();
        data += written;
        size -= static_cast<size_t>(written);
    }
    return {};
}

std::error_code ReplacingFile::CloseFile(bool complete)
{
    std::error_code error;
    if (complete && !mInPlace && ::fsync(mFile) != 0)
        error = LastError();
    // Its permission bits alone, as a copy's, best effort: a set-ID bit of a file that another user
    // may have made would give that user this process's rights.
    if (complete && !error && mReplaces)
        static_cast<void>(::fchmod(mFile, mPermissions));
    if (::close(mFile) != 0 && !error)
        error = LastError();
    mFile = -1;
    return error;
}

std::error_code ReplacingFile::Commit()
{
    if (const std::error_code error = Close())
        return error;
    const int folder = mFolder.GetDescriptor();
    if (!mInPlace && ::renameat(folder, mPartial.c_str(), folder, mName.c_str()) != 0)
        return LastError();
    mCommitted = true;
    return {};
}

ReplacingFile::~ReplacingFile()
{
    if (mFile >= 0)
        ::close(mFile);
    if (!mCommitted && !mPartial.empty())
        ::unlinkat(mFolder.GetDescriptor(), mPartial.c_str(), 0);
}

#endif

} // namespace qe
