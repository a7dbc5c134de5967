#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/Font.h"
#include "PluginBase/StringUtils.h"

#include <shlobj.h>
#include <stdio.h>
#include <windows.h>
#include <winreg.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qe::render {

namespace {

constexpr const wchar_t* kFontsKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr const wchar_t* kFontSubstitutesKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";

bool SameFaceName(std::wstring_view a, std::wstring_view b)
{
    const auto fold = [](wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](wchar_t x, wchar_t y) { return fold(x) == fold(y); });
}

// True when a value of the fonts key, "Face (TrueType)" or "Face 1 & Face 2 (OpenType)" for a
// collection, names the face. Raster and vector fonts (values without either suffix, such as
// "Courier 10,12,15") are passed over: they have no outlines to draw at any pixel size.
bool NamesFace(std::wstring_view value, std::wstring_view face)
{
    bool scalable = false;
    for (const std::wstring_view suffix : {L" (TrueType)", L" (OpenType)"})
        if (value.size() > suffix.size() && SameFaceName(value.substr(value.size() - suffix.size()), suffix)) {
            value.remove_suffix(suffix.size());
            scalable = true;
        }
    while (scalable) {
        const size_t separator = value.find(L" & ");
        if (SameFaceName(value.substr(0, separator), face))
            return true;
        if (separator == std::wstring_view::npos)
            return false;
        value.remove_prefix(separator + 3);
    }
    return false;
}

// The file name (or full path) that the fonts key gives for the face.
std::optional<std::wstring> FindFontFileValue(std::wstring_view face)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<std::wstring> file;
    std::vector<WCHAR> name(256);
    std::vector<WCHAR> data(MAX_PATH);
    for (DWORD index = 0; !file;) {
        auto nameChars = DWORD(name.size());
        auto dataBytes = DWORD(data.size() * sizeof(WCHAR));
        DWORD type = 0;
        const LSTATUS status = RegEnumValueW(key, index, name.data(), &nameChars, nullptr, &type,
                                             reinterpret_cast<LPBYTE>(data.data()), &dataBytes);
        if (status == ERROR_MORE_DATA) {
            // Grow both buffers and read the same value again.
            name.resize(name.size() * 2);
            data.resize(std::max(data.size() * 2, size_t(dataBytes) / sizeof(WCHAR) + 1));
            continue;
        }
        if (status != ERROR_SUCCESS)
            break;
        if (type == REG_SZ && NamesFace(std::wstring_view(name.data(), nameChars), face))
            file = std::wstring(data.data()); // the data ends with its NUL
        ++index;
    }
    RegCloseKey(key);
    return file;
}

// The face that the system substitutes for the name ("Helvetica" → "Arial"), without the
// character set that a substitute may carry ("Arial,186").
std::optional<std::wstring> FindSubstitute(const std::wstring& face)
{
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kFontSubstitutesKey, face.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<WCHAR> data(bytes / sizeof(WCHAR) + 1);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kFontSubstitutesKey, face.c_str(), RRF_RT_REG_SZ, nullptr, data.data(),
                     &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring substitute(data.data());
    substitute.erase(std::min(substitute.find(L','), substitute.size()));
    return substitute;
}

std::filesystem::path FontsFolder()
{
    WCHAR folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return {};
    return std::filesystem::path(StrAsUTF8(WideToUTF8(folder)));
}

} // namespace

// The registry's fonts key names the file of every installed face, as Windows' own font lookup
// reads it: the face's own entry, else the entry of the face the system substitutes for it. A
// relative file name lies in the fonts folder. The name is only compared, never made into a path.
// The file is not looked at here: OpenFontFile opens it once, and whatever it is then decides.
std::string FindSystemFontFile(const std::string& name, int32_t)
{
    std::wstring face;
    try {
        face = UTF8ToWide(name);
    } catch (const std::range_error&) {
        QE_THROW(512, "Failed to find the system font \"{}\"", name);
    }
    std::optional<std::wstring> file = face.empty() ? std::nullopt : FindFontFileValue(face);
    if (!file && !face.empty())
        if (const std::optional<std::wstring> substitute = FindSubstitute(face))
            file = FindFontFileValue(*substitute);
    if (!file || file->empty())
        QE_THROW(512, "Failed to find the system font \"{}\"", name);

    std::filesystem::path path(StrAsUTF8(WideToUTF8(*file)));
    if (path.is_relative()) {
        const std::filesystem::path folder = FontsFolder();
        if (folder.empty())
            QE_THROW(512, "Failed to find the file of the system font \"{}\"", name);
        path = folder / path;
    }
    return PathToUTF8(path);
}

// The C runtime's open, which takes a path of any characters and opens only a file: what it opens is
// what is read, whatever the name held when it was found.
std::FILE* OpenFontFile(const std::string& path)
{
    return _wfopen(PathToWide(UTF8ToPath(path)).c_str(), L"rb");
}

} // namespace qe::render
