#pragma once

#include "StandInFiles/StoreFolder.h"

#include <filesystem>
#include <string>

namespace standin {

// Opens for reading the plain file at `path` (relative to the folder held as `from`, or absolute),
// walked to under the rule for links (FolderWalk.h), a link at its own name included, and opened
// relative to the folder the walk holds without following a link (one swapped in after the walk
// fails the open) nor waiting on a pipe. Answers its descriptor, close-on-exec, the caller's to
// close; or -1 with errno set: ENOENT where nothing is there, EISDIR for a folder, EACCES where the
// rule refuses a link or the place holds a pipe, a device or a socket, which no stand-in's store can
// be and which reading could wait on or never end, or a file with more than one name in a folder that
// another user owns or may write, which may be their second name of any file of this user's (where
// the system lets any user link any file). `refusal` then says why in the words of a line's reason
// ("not a regular file", OtherNamesRefusal, or the rule's StopReason, which names what it refused as
// `shownFrom` followed by the path walked from `from`); it is left empty for the system's own errors,
// which strerror says.
int OpenPlainFile(int from, const std::filesystem::path& path, std::string& refusal,
                  const std::filesystem::path& shownFrom = {});

// The same for the file `name` of a store's folder; -1, errno ENOENT, where the folder is not held.
int OpenPlainFile(const StoreFolder& folder, const std::string& name, std::string& refusal);

// Reads the file open as `descriptor` from where it stands to its end onto `bytes`, an interrupted
// read made again: 0, or the errno of a read that failed (what was read before it stays on `bytes`).
int ReadToEnd(int descriptor, std::string& bytes);

} // namespace standin
