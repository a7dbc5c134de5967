#pragma once

// The partial files of this system's writers: a file being written beside its target, named
// "NAME.PPPPPPPP.RRRRRRRR.saving", PPPPPPPP the writing process's id and RRRRRRRR a random number,
// each as eight lowercase hexadecimal digits. The process id tells a process its own partial files
// from those of other processes writing in the same folder (several runs share the stand-ins'
// stores, and a run removes its partial files when it is interrupted); the random number tells two
// writers of one target in one process apart. NAME is the target's name, cut at its end (never
// inside a UTF-8 character) where the whole would be longer than its folder takes, so that every
// name the folder takes can be written; the ending is always 25 bytes long.
//
// The host's writer, the stand-ins' writer and the host's removal of an interrupted run's partial
// files share this header; the effect's own writer gives the same form.

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string_view>

namespace standin {

namespace partial_detail {

constexpr std::string_view kEnd = ".saving";
constexpr size_t kDigits = 8;                           // of the process id and of the random number
constexpr size_t kEndingLength = 2 * (1 + kDigits) + 7; // ".PPPPPPPP.RRRRRRRR.saving"

inline bool IsLowerHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

inline bool ContinuesUtf8Character(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The eight lowercase hexadecimal digits of `value` into `digits`. Async-signal-safe.
inline void WriteHex(uint32_t value, char* digits)
{
    constexpr std::string_view kHex = "0123456789abcdef";
    for (size_t at = kDigits; at-- > 0; value >>= 4)
        digits[at] = kHex[value & 0xF];
}

// How much of a target's name the partial file's name keeps: all of it, unless the whole would be
// longer than `nameMax` while the name alone is not. Async-signal-safe.
inline size_t KeptLength(std::string_view target, size_t nameMax)
{
    if (target.size() > nameMax || target.size() + kEndingLength <= nameMax)
        return target.size();
    size_t kept = nameMax > kEndingLength ? nameMax - kEndingLength : 0;
    while (kept > 0 && ContinuesUtf8Character(target[kept]))
        --kept;
    return kept;
}

} // namespace partial_detail

// The number of bytes a partial file's name adds to what it keeps of its target's name.
inline constexpr size_t kPartialFileEndingLength = partial_detail::kEndingLength;

// The longest file name the folder takes, in bytes (NAME_MAX where the file system does not say).
inline size_t MaxFileNameLength(const std::filesystem::path& folder)
{
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

// The partial file of `process` for the destination, beside it, in a folder of `nameMax`. A
// destination whose own name is too long keeps it whole: making the file then fails as making the
// target would.
inline std::filesystem::path PartialFileName(const std::filesystem::path& destination, pid_t process,
                                             uint32_t random, size_t nameMax)
{
    using namespace partial_detail;
    std::string name = destination.filename().native();
    name.resize(KeptLength(name, nameMax));
    char ending[kEndingLength];
    ending[0] = '.';
    WriteHex(static_cast<uint32_t>(process), ending + 1);
    ending[1 + kDigits] = '.';
    WriteHex(random, ending + 2 + kDigits);
    kEnd.copy(ending + 2 * (1 + kDigits), kEnd.size());
    name.append(ending, kEndingLength);
    return destination.parent_path() / name;
}

// Whether `name` is a partial file's name that `process` gives for a destination named `target` in
// a folder of `nameMax`, or for any destination when `target` is empty: exactly the form above,
// the target's name cut exactly as PartialFileName cuts it. Async-signal-safe.
inline bool IsPartialFileNameOf(std::string_view name, std::string_view target, size_t nameMax, pid_t process)
{
    using namespace partial_detail;
    if (name.size() <= kEndingLength || !name.ends_with(kEnd))
        return false;
    const std::string_view kept = name.substr(0, name.size() - kEndingLength);
    const std::string_view ending = name.substr(kept.size());
    char owner[kDigits];
    WriteHex(static_cast<uint32_t>(process), owner);
    if (ending[0] != '.' || ending.substr(1, kDigits) != std::string_view(owner, kDigits) ||
        ending[1 + kDigits] != '.')
        return false;
    for (const char digit : ending.substr(2 + kDigits, kDigits))
        if (!IsLowerHexDigit(digit))
            return false;
    if (target.empty())
        return true;
    return kept == target.substr(0, KeptLength(target, nameMax));
}

// Makes a new, empty partial file of this process for the destination (of `mode` less the umask),
// under a name no other file has. Answers its descriptor and, in `partial`, its path; or -1 with
// errno set, `partial` then the last name tried.
inline int MakePartialFile(const std::filesystem::path& destination, std::filesystem::path& partial, mode_t mode)
{
    const size_t nameMax = MaxFileNameLength(destination.parent_path());
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        partial = PartialFileName(destination, ::getpid(), static_cast<uint32_t>(random()), nameMax);
        const int file = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (file >= 0 || errno != EEXIST)
            return file;
    }
    errno = EEXIST;
    return -1;
}

// Calls `found(name)` for each entry of the open folder, "." and ".." among them, from its start.
// Only system calls: async-signal-safe, so it runs while another thread is stopped anywhere, a
// lock of the C library held. Entries may be removed during the walk.
template <class Found>
void ForEachFileName(int folder, Found&& found)
{
    if (::lseek(folder, 0, SEEK_SET) != 0)
        return;
    alignas(dirent64) char entries[16384];
    for (ssize_t bytes; (bytes = ::getdents64(folder, entries, sizeof(entries))) > 0;)
        for (ssize_t at = 0; at < bytes;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            found(std::string_view(entry->d_name));
            at += entry->d_reclen;
        }
}

} // namespace standin
