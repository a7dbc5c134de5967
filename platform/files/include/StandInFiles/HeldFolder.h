#pragma once

// Folders reached under the rule for links (FolderWalk.h) and held by a descriptor, and the places
// files are written at, for the code that may allocate: the host's writers and the stand-ins.

#include "StandInFiles/FolderWalk.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace standin {

class HeldFolder;

// Why a walk stopped, as the reason of one line: the system's text for its error, or the rule's
// refusal, which names what it refused and its owner ("/shared/out.png is a symbolic link of another
// user, nobody (uid 65534), which is not followed"), or why its names are not trusted
// ("/shared/out.png is a symbolic link with other names in a folder another user owns or may write,
// which is not followed").
std::string StopReason(const WalkStop& stop);

// The rule's refusal of a named pipe or a device (`status`, found at `path` in `folder`) that another
// user owns or may have given its name there, as StopReason says it; empty where the rule lets this
// process write it in place.
std::string InPlaceRefusal(const HeldFolder& folder, const std::filesystem::path& path, const struct stat& status);

// Why a folder (found as `folder`, at `path`) that is not trusted (IsTrustedFolder) holds no link
// this process makes: "PATH is a folder of another user, nobody (uid 65534), in which no link is
// made", or "PATH is a folder other users may write, in which no link is made"; empty for a trusted
// folder. Another user could move a link out of such a folder to a name where this user writes, and
// the kernel follows this user's own link there.
std::string UntrustedFolderRefusal(const std::filesystem::path& path, const struct stat& folder);

// Why a store's plain file that another user may have named (HasNamesOthersMayHaveMade) is not read:
// "it has other names in a folder another user owns or may write".
std::string OtherNamesRefusal();

// A folder held by its descriptor (O_PATH), which it owns.
class HeldFolder {
public:
    HeldFolder() = default;
    explicit HeldFolder(int descriptor) : mDescriptor(descriptor) {}

    // The folder at `path` (from the held `from` where it is relative), walked to under the rule;
    // an empty HeldFolder, `stop` set, where it cannot be reached.
    static HeldFolder Walk(const std::filesystem::path& path, MissingFolders missing, WalkStop& stop);
    static HeldFolder Walk(const HeldFolder& from, const std::filesystem::path& path, MissingFolders missing,
                           WalkStop& stop);

    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();

    explicit operator bool() const { return mDescriptor >= 0; }
    // For the *at calls: valid while this object lives.
    int Descriptor() const { return mDescriptor; }
    // "/proc/self/fd/N": a path that leads to this folder, however the names on the way to it change,
    // while this object lives.
    std::filesystem::path ProcPath() const;

private:
    int mDescriptor = -1;
};

// Where a file written at a path goes: its folder, held, and its name there (WalkToPlace).
struct Place {
    HeldFolder folder;
    std::string name;
};

// The place of `path` (from the held `from` where it is relative); none, `stop` set, where no file
// can be written there.
std::optional<Place> FindPlace(const std::filesystem::path& path, WalkStop& stop);
std::optional<Place> FindPlace(const HeldFolder& from, const std::filesystem::path& path, WalkStop& stop);

} // namespace standin
