/*
 * Gives the walk's bare descriptors an owner and words its failures for a person. The walking
 * itself is done by FolderWalk's functions, whose result, -1 on failure, goes straight into a
 * HeldFolder that closes it when destroyed or assigned over. The caller's WalkStop is filled on
 * the way, and StopReason turns it into text afterwards. The refusal texts take their verdict from
 * RuleFor or IsTrustedFolder.
 */
#include "StandInFiles/HeldFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

namespace standin {

namespace {

// A folder that is not trusted (IsTrustedFolder), as the refusals name it.
constexpr const char* kFolderOthersMayUse = "another user owns or may write";

// "nobody (uid 65534)", or "uid 65534" for a user the system cannot name.
std::string OwnerName(uid_t owner)
{
    const std::string number = "uid " + std::to_string(owner);
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A user without an entry gives 0 with `found` null, so both are tested; an entry too long for
    // the buffer also falls back to the number.
    if (::getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return number;
    return std::string(found->pw_name) + " (" + number + ")";
}

const char* KindOf(mode_t type)
{
    switch (type) {
    case S_IFLNK:
        return "a symbolic link";
    case S_IFIFO:
        return "a named pipe";
    case S_IFSOCK:
        return "a socket";
    default:
        return "a device";
    }
}

// Another user's link at "/srv/a" gives "/srv/a is a symbolic link of another user, nobody (uid
// 65534), which is not followed".
std::string Refusal(const std::string& path, uid_t owner, mode_t type, bool otherNames)
{
    const char* what = type == S_IFLNK ? "which is not followed" : "which is not written in place";
    if (otherNames)
        return path + " is " + KindOf(type) + " with other names in a folder " + kFolderOthersMayUse + ", " + what;
    return path + " is " + KindOf(type) + " of another user, " + OwnerName(owner) + ", " + what;
}

std::optional<Place> PlaceFrom(int from, const std::filesystem::path& path, WalkStop& stop)
{
    // The walk copies the name here unbounded, having refused any longer than NAME_MAX; on failure
    // it may be unset.
    char name[NAME_MAX + 1];
    const int folder = WalkToPlaceFrom(from, path.c_str(), name, stop);
    if (folder < 0)
        return std::nullopt;
    return Place{HeldFolder(folder), name};
}

} // namespace

std::string StopReason(const WalkStop& stop)
{
    // A refusal leaves the error at 0, which strerror cannot explain, so it is asked about first.
    return stop.Refused() ? Refusal(stop.at, stop.owner, stop.type, stop.otherNames) : std::strerror(stop.error);
}

std::string InPlaceRefusal(const HeldFolder& folder, const std::filesystem::path& path, const struct stat& status)
{
    const EntryRule rule = RuleFor(folder.Descriptor(), status);
    return rule == EntryRule::Trusted
               ? std::string()
               : Refusal(path.string(), status.st_uid, status.st_mode & S_IFMT, rule == EntryRule::OtherNames);
}

std::string UntrustedFolderRefusal(const std::filesystem::path& path, const struct stat& folder)
{
    if (IsTrustedFolder(folder))
        return {};
    // The owner is judged first: root's folder of mode 0775 is one "other users may write", while
    // another user's is named by its owner whatever its mode.
    const std::string whose = IsTrustedOwner(folder.st_uid) ? std::string("other users may write")
                                                             : "of another user, " + OwnerName(folder.st_uid);
    return path.string() + " is a folder " + whose + ", in which no link is made";
}

std::string OtherNamesRefusal()
{
    return std::string("it has other names in a folder ") + kFolderOthersMayUse;
}

HeldFolder HeldFolder::Walk(const std::filesystem::path& path, MissingFolders missing, WalkStop& stop)
{
    return HeldFolder(WalkToFolder(path.c_str(), missing, stop));
}

HeldFolder HeldFolder::Walk(const HeldFolder& from, const std::filesystem::path& path, MissingFolders missing,
                            WalkStop& stop)
{
    return HeldFolder(WalkToFolderFrom(from.mDescriptor, path.c_str(), missing, stop));
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept : mDescriptor(std::exchange(other.mDescriptor, -1))
{
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept
{
    // Assigning to itself would otherwise close the descriptor and keep its stale number.
    if (this != &other) {
        if (mDescriptor >= 0)
            ::close(mDescriptor);
        mDescriptor = std::exchange(other.mDescriptor, -1);
    }
    return *this;
}

HeldFolder::~HeldFolder()
{
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

std::filesystem::path HeldFolder::ProcPath() const
{
    // Good only in this process and while the descriptor stays open, as its number may then be
    // reused.
    return "/proc/self/fd/" + std::to_string(mDescriptor);
}

std::optional<Place> FindPlace(const std::filesystem::path& path, WalkStop& stop)
{
    return PlaceFrom(AT_FDCWD, path, stop);
}

std::optional<Place> FindPlace(const HeldFolder& from, const std::filesystem::path& path, WalkStop& stop)
{
    return PlaceFrom(from.Descriptor(), path, stop);
}

} // namespace standin
