#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace standin {

// The file in which the operating-system stand-in of this build keeps the system clipboard: the
// Windows stand-in's "Clipboard", or the file of the macOS stand-in's general pasteboard, under the
// stand-in's root folder; none where it has no root. Each stand-in defines it, so that a program
// linked with one knows the file its plug-ins' copies store.
std::optional<std::filesystem::path> SystemClipboardFile();

// Whether a read of the system clipboard that lasted `lasted` and found no text may have found the
// clipboard closed to it rather than empty; each stand-in defines it, as SystemClipboardFile. A
// Windows program opens the clipboard to read it: the stand-in gives up on a clipboard that another
// process keeps open only once it has waited StoreLock::kLongestWait, and refuses at once one whose
// file (one larger than a store may hold among them) or lock file cannot be used, as they stand when
// asked. The macOS pasteboard is read without
// being taken, and one whose file cannot be read holds nothing: never there.
bool SystemClipboardMayHaveBeenClosed(std::chrono::steady_clock::duration lasted);

} // namespace standin
