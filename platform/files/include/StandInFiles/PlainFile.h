#pragma once

#include "StandInFiles/StoreFolder.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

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

// The most bytes a store that a stand-in reads whole may hold: the Windows clipboard, the macOS
// pasteboards and preferences. Another user of a shared root may put a file of any size at a
// store's name at no cost (a sparse file takes no disk), and a store is read whole into memory
// before any of it is parsed. 16 MiB is far above what the program writes itself: a copy of a model
// group of default values is 3 KB of text, some 6 KB as the pasteboard's hexadecimal or the Windows
// clipboard's UTF-16, and the preferences the effect writes take under 100 bytes. Parsing that much
// JSON takes at worst some 30 times its size in memory (an array of empty objects: about 480 MB), a
// parse that a machine that runs the program can carry out.
inline constexpr size_t kLargestStore = size_t(16) << 20;

// Why a store is not read or not written: it is larger than kLargestStore, or what would be written
// is. Their texts name the bound, as the reason of a line ("it is larger than the 16 MiB a store may
// hold").
enum class StoreSize { TooLargeToRead = 1, TooLargeToWrite };
std::error_code make_error_code(StoreSize size);

// Whether the plain file open as `descriptor` is larger than kLargestStore as its size stands on the
// descriptor (StoreSize::TooLargeToRead), or its size cannot be had (the system's error); none where
// it is a store that may be read, its size then given in `size`.
std::error_code CheckStoreSize(int descriptor, size_t& size);

// Reads the whole of the plain file open as `descriptor` from its start onto `bytes`, an
// interrupted read made again, and closes the descriptor however the read ends: none, or the error
// of a read that failed (what was read before it stays on `bytes`). A file larger than
// kLargestStore is refused (StoreSize::TooLargeToRead) as its size stands on the descriptor before
// anything is read (CheckStoreSize), and so is one that grows past the bound while it is read: no
// more than one byte past the bound is ever read. A shortage of memory is passed on
// (std::bad_alloc).
std::error_code ReadStoreAndClose(int descriptor, std::string& bytes);

} // namespace standin

template <>
struct std::is_error_code_enum<standin::StoreSize> : std::true_type {};
