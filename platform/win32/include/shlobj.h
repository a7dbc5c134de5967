// Stand-in for the shell's known-folder lookup (shell32).
#pragma once

#include <windows.h>

#define CSIDL_APPDATA 0x001a
#define CSIDL_FONTS 0x0014
#define SHGFP_TYPE_CURRENT 0

extern "C" {

// Writes the folder, NUL-terminated, into `path` (MAX_PATH wide characters).
// Stand-in: CSIDL_APPDATA is "<root>/AppData/Roaming" and CSIDL_FONTS "<root>/Windows/Fonts",
// each made when missing. The fonts folder presents the system's fonts (links to them) under the
// file names that the registry's fonts key gives (winreg.h): Windows' core faces as arial.ttf,
// cour.ttf and times.ttf (the system's sans-serif, monospaced and serif faces), every other
// scalable face under its own file name. <root> is the
// environment variable BRIMLOW_WIN32_ROOT, else "$BRIMLOW_STANDIN_ROOT/win32", else
// "$HOME/.brimlow/win32". E_FAIL when BRIMLOW_WIN32_ROOT is set but empty or there is no root,
// or the folder cannot be made or is longer than MAX_PATH, each said on standard error with the
// variables that name the root; E_INVALIDARG for any other folder.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

} // extern "C"
