#include "InstalledFonts.h"
#include "StandInRoot.h"

#include <shlobj.h>

#include "WideText.h"

#include <algorithm>
#include <string>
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
    // Windows gives no reason; the stand-in says on standard error which folder it cannot give, once.
    std::error_code error;
    std::filesystem::create_directories(known, error);
    if (error) {
        win32::ReportStandInOnce("SHGetFolderPathW: cannot make the folder " + known.string() + ": " +
                                 error.message() + "; " + win32::StandInRootOrigin());
        return E_FAIL;
    }
    if (folder == CSIDL_FONTS)
        win32::PresentInstalledFonts(known);
    const std::wstring wide = win32::WideFromUtf8(known.string());
    if (wide.size() >= MAX_PATH) {
        win32::ReportStandInOnce("SHGetFolderPathW: the folder " + known.string() + " is longer than MAX_PATH (" +
                                 std::to_string(MAX_PATH - 1) + " characters); " + win32::StandInRootOrigin());
        return E_FAIL;
    }
    std::copy(wide.begin(), wide.end(), path);
    path[wide.size()] = L'\0';
    return S_OK;
}
