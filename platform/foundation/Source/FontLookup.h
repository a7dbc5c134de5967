#pragma once

#include <optional>
#include <string>

// The system's fonts, found with fontconfig: what the stand-ins of the font services resolve.
namespace foundation {

struct FontFace {
    std::string mPostScriptName;
    std::string mFile;
};

// The face the system uses for a font name: one whose family, full or PostScript name it is
// (ignoring case), or, for a name the configuration binds strongly to other families (an alias
// such as "Courier"), the best face of those. None for a name the system does not know, rather
// than fontconfig's last-resort default face.
std::optional<FontFace> FindFontByName(const std::string& name);

// The file of the installed face with exactly this PostScript name.
std::optional<std::string> FindFontFileByPostScriptName(const std::string& postScriptName);

} // namespace foundation
