// Stand-in for the shell's known-folder lookup (shell32).
#pragma once

#include <windows.h>

#define CSIDL_APPDATA 0x001a
#define SHGFP_TYPE_CURRENT 0

extern "C" {

// Writes the folder, NUL-terminated, into `path` (MAX_PATH wide characters).
// Stand-in: CSIDL_APPDATA is "<root>/AppData/Roaming", made when missing, where <root> is the
// environment variable BRIMLOW_WIN32_ROOT or else "$HOME/.brimlow/win32"; E_FAIL when it is
// set but empty, when there is no root, or for any other folder.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

} // extern "C"
