#pragma once

#include <filesystem>
#include <optional>

namespace standin {

// The file in which the operating-system stand-in of this build keeps the system clipboard: the
// Windows stand-in's "Clipboard", or the file of the macOS stand-in's general pasteboard, under the
// stand-in's root folder; none where it has no root. Each stand-in defines it, so that a program
// linked with one knows the file its plug-ins' copies store.
std::optional<std::filesystem::path> SystemClipboardFile();

} // namespace standin
