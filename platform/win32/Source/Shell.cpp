#include "InstalledFonts.h"
#include "StandInRoot.h"

#include <shlobj.h>

#include "WideText.h"

#include <algorithm>
#include <system_error>

extern "C" HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path)
{
    if ((folder != CSIDL_APPDATA && folder != CSIDL_FONTS) || path == nullptr)
        return E_INVALIDARG;
    const std::optional<std::filesystem::path> root = win32::StandInRoot();
    if (!root)
        return E_FAIL;
    const std::filesystem::path known =
        folder == CSIDL_APPDATA ? *root / "AppData" / "Roaming" : *root / "Windows" / "Fonts";
    std::error_code error;
    std::filesystem::create_directories(known, error);
    if (error)
        return E_FAIL;
    if (folder == CSIDL_FONTS)
        win32::PresentInstalledFonts(known);
    const std::wstring wide = win32::WideFromUtf8(known.string());
    if (wide.size() >= MAX_PATH)
        return E_FAIL;
    std::copy(wide.begin(), wide.end(), path);
    path[wide.size()] = L'\0';
    return S_OK;
}
