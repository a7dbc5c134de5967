#pragma once

// Paths walked one name at a time, as the system walks them, except that a symbolic link is followed
// only where its owner is the user running the process or root (the rule for links). Folders that
// other users may write (the system's temporary folder, a shared output folder) may hold a link that
// another user planted where the plug-in writes, or a folder swapped for one while it works; the
// system's own protection covers only links in sticky folders, and none of the folders above them.
// A link with more than one name is followed only where the folder holding it is trusted (its owner
// is the running user or root, and no other user may write it): where the system lets any user link
// any file, another user may give a link of root's a second name in a folder they may write.
// Every link on the path is checked, those of its folders and those a link leads to included, and
// the folder reached is held by a descriptor, so that what is then made or replaced there is
// relative to it. A link on procfs that leads to a folder (/proc/self/fd/N) is followed by the
// system: its links are the system's own. A refusal is the error the system gives a link its own
// rule refuses (EACCES, "Permission denied"). POSIX systems only: on Windows paths are opened as
// given.

#ifndef _WIN32

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace qe {

// A folder held by its descriptor (O_PATH), which it owns.
class HeldFolder {
public:
    HeldFolder() = default;
    explicit HeldFolder(int descriptor) : mDescriptor(descriptor) {}
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();

    explicit operator bool() const { return mDescriptor >= 0; }
    // For the *at calls: valid while this object lives.
    int GetDescriptor() const { return mDescriptor; }

private:
    int mDescriptor = -1;
};

// Whether the rule lets this process follow the symbolic link, or write in place the named pipe or
// the device (as the system's protected_fifos rule has it), found as `entry` in the folder held as
// `folder`: its owner is the process's effective user or root, and it has one name, or the folder's
// owner is one of them too and no other user may write the folder (neither its group nor others;
// an access list that lets anyone else write shows as its group's right). A second name in a folder
// another user may write may be theirs, of any file, where the system lets any user link any file.
bool IsTrustedEntry(int folder, const struct stat& entry);

// Whether the entry found as `entry` in the folder held as `folder` has names that another user may
// have made: it has more than one, and the folder is not one that only its owner, this process's
// user or root, may write.
bool HasNamesOthersMayHaveMade(int folder, const struct stat& entry);

// The folder `path` names, walked to under the rule, into `folder`; every missing folder on the way
// made (mode 0777 less the umask) where `makeMissing` says so. The error of the step that failed.
std::error_code WalkToFolder(const std::filesystem::path& path, bool makeMissing, HeldFolder& folder);

// Where a file written at `path` goes: its folder, held, and its name there. A link at the name is
// followed under the rule to the file it names, whether or not that exists yet, as opening the path
// for writing would follow it; a path that names a folder gives EISDIR. The error of the step that
// failed.
std::error_code WalkToPlace(const std::filesystem::path& path, HeldFolder& folder, std::string& name);

} // namespace qe

#endif
