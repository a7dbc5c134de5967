#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/Font.h"
#include "PluginBase/StringUtils.h"

#include <shlobj.h>

#include <filesystem>

namespace qe::render {

// The font's file in the system's fonts folder, named after the font ("<name>.ttf", ".otf" or
// ".ttc").
std::string FindSystemFontFile(const std::string& name, int32_t)
{
    WCHAR folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, folder)))
        QE_THROW(512, "Failed to find the system font \"{}\"", name);
    const std::filesystem::path fonts(UTF16ToUTF8(std::u16string_view(reinterpret_cast<const char16_t*>(folder))));
    const bool plainName = !name.empty() && name.find_first_of("/\\:") == std::string::npos && name != "." && name != "..";
    for (const char* extension : {".ttf", ".otf", ".ttc"}) {
        const std::filesystem::path file = fonts / (name + extension);
        if (plainName && std::filesystem::is_regular_file(file))
            return file.string();
    }
    QE_THROW(512, "Failed to find the system font \"{}\"", name);
}

} // namespace qe::render
