#pragma once

// The events file of `brimlow ui`: mouse events to play against the effect's windows, one a line.

#include "BrimlowHost/ui/CustomUI.h"

#include <filesystem>
#include <string>
#include <vector>

namespace brimlow::cli {

// One line of an events file: "panel|overlay click|drag|release|move X Y [double] [cmd] [shift]
// [alt]", "panel|overlay leave" or "panel|overlay undo".
struct EventLine {
    std::string text; // its words, as printed before the changes it makes
    std::string window;
    std::string action;
    host::MouseEvent mouse;
};

// Every event of the file, in order; a line that is not an event, or longer than any event line
// may be, is refused with UsageError "FILE:N: WHAT", what it quotes of the line printable
// (host::PrintableText). The file is read a line at a time; one that cannot be read is refused as
// host::ReadLines refuses it.
std::vector<EventLine> ReadEvents(const std::filesystem::path& path);

} // namespace brimlow::cli
