#pragma once

// The partial files of this system's writers: a file being written beside its target, named
// "NAME.PPPPPPPP.SSSSSSSSSSSSSSSS.RRRRRRRR.saving": PPPPPPPP the writing process's id, SSSSSSSSSSSSSSSS
// the mark of the space in which that id is the process's own, RRRRRRRR a random number, each in
// lowercase hexadecimal digits. The id and the mark tell a process its own partial files from those
// of every other process writing in the same folder (several runs share the stand-ins' stores, and
// a run removes its partial files when it is interrupted): process ids repeat across PID namespaces
// (containers) and machines sharing a folder, the pair does not among live processes. The random
// number tells two writers of one target in one process apart. NAME is the target's name, cut at its
// end (never inside a UTF-8 character) where the whole would be longer than its folder takes, so
// that every name the folder takes can be written; the ending is always 42 bytes long.
//
// The host's writer, the stand-ins' writer and the host's removal of an interrupted run's partial
// files share this header; the effect's own writer gives the same form, with the same mark.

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
#include <string>
#include <string_view>

namespace standin {

// Whose partial file a name is: a process's id, and the mark of the space in which that id is the
// process's own (ProcessIdSpace).
struct PartialFileOwner {
    pid_t process = 0;
    uint64_t space = 0;
};

namespace partial_detail {

constexpr std::string_view kEnd = ".saving";
constexpr size_t kDigits = 8;       // of the process id and of the random number
constexpr size_t kSpaceDigits = 16; // of the space's mark
// ".PPPPPPPP.SSSSSSSSSSSSSSSS.RRRRRRRR.saving", and where the mark and the random number begin in it
constexpr size_t kEndingLength = 3 + 2 * kDigits + kSpaceDigits + kEnd.size();
constexpr size_t kSpaceAt = 2 + kDigits;
constexpr size_t kRandomAt = kSpaceAt + kSpaceDigits + 1;

// The texts the space's mark is made of are read up to this many bytes.
constexpr size_t kIdentityBytes = 64;

inline bool IsLowerHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

inline bool ContinuesUtf8Character(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The `count` lowercase hexadecimal digits of `value` into `digits`. Async-signal-safe.
inline void WriteHex(uint64_t value, char* digits, size_t count)
{
    constexpr std::string_view kHex = "0123456789abcdef";
    for (size_t at = count; at-- > 0; value >>= 4)
        digits[at] = kHex[value & 0xF];
}

// ".PPPPPPPP.SSSSSSSSSSSSSSSS." of the owner into `ending`. Async-signal-safe.
inline void WriteOwner(const PartialFileOwner& owner, char* ending)
{
    ending[0] = '.';
    WriteHex(static_cast<uint32_t>(owner.process), ending + 1, kDigits);
    ending[1 + kDigits] = '.';
    WriteHex(owner.space, ending + kSpaceAt, kSpaceDigits);
    ending[kRandomAt - 1] = '.';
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

// FNV-1a, 64 bits: the space's mark spreads over all its digits, whatever the texts it is made of.
constexpr uint64_t kHashStart = 0xcbf29ce484222325;

inline uint64_t Hash(uint64_t hash, const char* bytes, size_t size)
{
    for (size_t at = 0; at < size; ++at)
        hash = (hash ^ static_cast<unsigned char>(bytes[at])) * 0x100000001b3;
    return hash;
}

// The hash of the machine's boot id, up to kIdentityBytes of it: read once, as it stays the same
// for the process's whole life.
inline uint64_t BootIdHash()
{
    static const uint64_t hash = [] {
        const int file = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
        if (file < 0)
            return kHashStart;
        char text[kIdentityBytes];
        const ssize_t size = ::read(file, text, sizeof(text));
        ::close(file);
        return size > 0 ? Hash(kHashStart, text, static_cast<size_t>(size)) : kHashStart;
    }();
    return hash;
}

} // namespace partial_detail

// The number of bytes a partial file's name adds to what it keeps of its target's name.
inline constexpr size_t kPartialFileEndingLength = partial_detail::kEndingLength;

// The mark of the space in which this process's id is its own: the hash (FNV-1a, 64 bits) of the
// machine's boot id, the whole text of /proc/sys/kernel/random/boot_id, followed by the link that
// names the process's PID namespace, /proc/self/ns/pid ("pid:[4026531836]"), each up to 64 bytes.
// Two live processes of one id differ in it (but for a chance of one in 2^64): they run in two PID
// namespaces (containers) of one machine, or on two machines that share a folder. Neither text is
// secret: every user reads both. Where the system shows neither, the mark is that of no text, and
// the process id alone tells processes apart. A process keeps its PID namespace for its whole life,
// but one forked after its parent entered another has that one: the namespace's link is read each
// time the mark is asked for.
inline uint64_t ProcessIdSpace()
{
    using namespace partial_detail;
    const uint64_t hash = BootIdHash();
    char text[kIdentityBytes];
    const ssize_t size = ::readlink("/proc/self/ns/pid", text, sizeof(text));
    return size > 0 ? Hash(hash, text, static_cast<size_t>(size)) : hash;
}

// This process as the owner of the partial files it makes.
inline PartialFileOwner ThisProcessAsOwner()
{
    return {::getpid(), ProcessIdSpace()};
}

// The longest file name the folder takes, in bytes (NAME_MAX where the file system does not say).
inline size_t MaxFileNameLength(const std::filesystem::path& folder)
{
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

// The partial file of `owner` for the destination, beside it, in a folder of `nameMax`. A
// destination whose own name is too long keeps it whole: making the file then fails as making the
// target would.
inline std::filesystem::path PartialFileName(const std::filesystem::path& destination, const PartialFileOwner& owner,
                                             uint32_t random, size_t nameMax)
{
    using namespace partial_detail;
    std::string name = destination.filename().native();
    name.resize(KeptLength(name, nameMax));
    char ending[kEndingLength];
    WriteOwner(owner, ending);
    WriteHex(random, ending + kRandomAt, kDigits);
    kEnd.copy(ending + kRandomAt + kDigits, kEnd.size());
    name.append(ending, kEndingLength);
    return destination.parent_path() / name;
}

// Whether `name` is a partial file's name that `owner` gives for a destination named `target` in a
// folder of `nameMax`, or for any destination when `target` is empty: exactly the form above, the
// target's name cut exactly as PartialFileName cuts it. Async-signal-safe.
inline bool IsPartialFileNameOf(std::string_view name, std::string_view target, size_t nameMax,
                                const PartialFileOwner& owner)
{
    using namespace partial_detail;
    if (name.size() <= kEndingLength || !name.ends_with(kEnd))
        return false;
    const std::string_view kept = name.substr(0, name.size() - kEndingLength);
    const std::string_view ending = name.substr(kept.size());
    char owned[kRandomAt];
    WriteOwner(owner, owned);
    if (ending.substr(0, kRandomAt) != std::string_view(owned, kRandomAt))
        return false;
    for (const char digit : ending.substr(kRandomAt, kDigits))
        if (!IsLowerHexDigit(digit))
            return false;
    if (target.empty())
        return true;
    return kept == target.substr(0, KeptLength(target, nameMax));
}

// The longest file name the held folder takes, in bytes (NAME_MAX where the file system does not say).
inline size_t MaxFileNameLengthIn(int folder)
{
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

// Makes a new, empty partial file of this process for the file named `target` in the held folder
// (of `mode` less the umask), under a name no other entry has, never through a link planted at that
// name (O_EXCL | O_NOFOLLOW). Answers its descriptor, open for writing, and in `partial` its name in
// the folder; or -1 with errno set, `partial` then the last name tried.
inline int MakePartialFileIn(int folder, const std::string& target, std::string& partial, mode_t mode)
{
    const size_t nameMax = MaxFileNameLengthIn(folder);
    const PartialFileOwner owner = ThisProcessAsOwner();
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        partial = PartialFileName(target, owner, static_cast<uint32_t>(random()), nameMax).native();
        const int file = ::openat(folder, partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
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
