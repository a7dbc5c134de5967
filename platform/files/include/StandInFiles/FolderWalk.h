#pragma once

// Paths walked one component at a time, as the kernel walks them, except that a symbolic link is
// followed only where its owner is the user running the process or root (the rule for links). In a
// folder that other users may write (a shared stand-ins' root, /tmp, a farm's output folder) another
// user may plant a link where a run will write, or swap a folder for one while the run works; the
// kernel's own protection covers only links in sticky folders, and none of the folders above them.
// A link with more than one name is followed only where the folder holding it is trusted (its
// owner is the running user or root, and no other user may write it): with fs.protected_hardlinks
// off, any user may give a link of root's a second name in a folder they may write, where its text
// (a relative one read from its new folder too) leads wherever they chose it for; in a tree copied
// with `cp -al` into a user's own folder its links are followed as before.
// Every link on the path is checked, those of its folders and those a link leads to included, and
// the folder a walk reaches is held by a descriptor (O_PATH), so that what is then made, replaced,
// locked or removed there is relative to it: a folder swapped for a link after the walk changes
// nothing. A link on procfs that leads to a folder (/proc/self/fd/N of a folder a process holds,
// /proc/self/cwd) is followed by the kernel: procfs links are the kernel's own, and their text may
// name a folder that no longer has that name.
//
// Only system calls, on buffers of the caller's: the walk is async-signal-safe, so the thread that
// takes termination signals may walk to a folder while another thread is stopped holding a lock of
// the C library.

#include <sys/stat.h>
#include <sys/types.h>

#include <climits>

namespace standin {

// The most symbolic links one walk follows (Linux's MAXSYMLINKS).
constexpr int kMostLinks = 40;

// Why a walk stopped.
struct WalkStop {
    int error = 0;       // the errno of the step that failed; 0 where the rule refused
    uid_t owner = 0;     // where the rule refused: the owner of what it refused
    mode_t type = 0;     // where the rule refused: what it refused (S_IFLNK, S_IFIFO, S_IFCHR, ...)
    char at[PATH_MAX]{}; // where the rule refused: the path of what it refused, as the walk reached it
    bool otherNames = false; // where the rule refused: an entry of a trusted owner, for its other names

    bool Refused() const { return error == 0 && type != 0; }
};

// Whether the rule lets this process follow a symbolic link of `owner`, or write in place a named
// pipe or a device of `owner` (as the kernel's protected_fifos rule has it): the owner is the
// process's effective user, or root.
bool IsTrustedOwner(uid_t owner);

// Whether a folder (found as `folder`) holds only what its owner let be there: its owner is the
// process's effective user or root, and no other user may write it (neither its group nor others
// have the right to write; an access list that gives it to anyone else shows as its group's).
bool IsTrustedFolder(const struct stat& folder);

// Whether the entry found as `entry` in the folder held as `folder` has names that another user may
// have made: it has more than one, and the folder is not trusted. Where the system lets any user
// link any file (fs.protected_hardlinks off), a name in a folder they may write may be their second
// name of any file, a link or a pipe of root's included; in a trusted folder only its owner or root
// made it.
bool HasNamesOthersMayHaveMade(int folder, const struct stat& entry);

// What the rule makes of a symbolic link to follow, or a named pipe or a device to write in place,
// found as `entry` in the folder held as `folder`.
enum class EntryRule {
    Trusted,     // its owner is the process's effective user or root, and no other user gave it a name
    AnotherUser, // its owner is another user
    OtherNames,  // its names may have been made by another user (HasNamesOthersMayHaveMade)
};
EntryRule RuleFor(int folder, const struct stat& entry);

// What a walk does with a folder of the path that is missing.
enum class MissingFolders {
    Fail,  // the walk stops with ENOENT
    Make, // the folder is made (mode 0777 less the umask, as mkdir -p makes it)
};

// The folder `path` names, opened with O_PATH | O_DIRECTORY (close-on-exec); -1 with `stop` set where
// it cannot be reached: a component that is missing (unless made), is no folder, cannot be searched,
// a path too long, more than kMostLinks links, or a link that the rule refuses.
int WalkToFolder(const char* path, MissingFolders missing, WalkStop& stop);

// The same, from the folder held as `from` for a relative path (an absolute one starts at "/").
int WalkToFolderFrom(int from, const char* path, MissingFolders missing, WalkStop& stop);

// Where a file written at `path` goes: its folder, opened as WalkToFolder opens one (the return
// value), and its name there, written into `name` (NAME_MAX + 1 bytes). A link at the name itself is
// followed, under the rule, to the file it names, whether or not that exists yet, as a shell's
// redirection follows it: the name given back is never that of a link or a folder, when the walk
// looked. Its folders must exist. A path that leads to a folder ("out", "out/", ".", "/") gives
// EISDIR. -1 with `stop` set where no file can be written there.
int WalkToPlace(const char* path, char* name, WalkStop& stop);

// The same, from the folder held as `from` for a relative path.
int WalkToPlaceFrom(int from, const char* path, char* name, WalkStop& stop);

} // namespace standin
