// Stand-in for the registry (advapi32): reading keys and string values. Our own declarations;
// values are the real ones.
#pragma once

#include <windows.h>

typedef LONG LSTATUS;
typedef DWORD REGSAM;
typedef DWORD* LPDWORD;
typedef unsigned char BYTE;
typedef BYTE* LPBYTE;
typedef void* PVOID;
typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;

#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_UNSUPPORTED_TYPE 1630L

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006

#define REG_SZ 1

#define RRF_RT_REG_SZ 0x00000002
#define RRF_RT_ANY 0x0000ffff

extern "C" {

// Opens `subKey` below `key` with the rights `desired`; the handle is closed with RegCloseKey.
// Stand-in: the registry is read-only and holds only the keys of the local machine that the
// plug-ins read:
//   SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts: one value per installed font, named
//     "<face name> (TrueType)" or "<face name> (OpenType)", whose data is the font's file name in
//     the fonts folder (see shlobj.h for the fonts the stand-in installs);
//   SOFTWARE\Microsoft\Windows NT\CurrentVersion\FontSubstitutes: face names that stand for
//     others ("Helvetica" for "Arial", "Times" for "Times New Roman", and "Courier" for
//     "Courier New", since the stand-in has no raster fonts).
// Key and value names compare without regard to case. Any other key: ERROR_FILE_NOT_FOUND; a
// right to change a key of the local machine: ERROR_ACCESS_DENIED, as for a user who is no
// administrator.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS RegCloseKey(HKEY key);

// The value at `index` of a key opened with KEY_QUERY_VALUE: its name (`nameChars` in: the
// buffer's size in characters with the NUL; out: the name's length without it), its type and
// its data (`dataBytes` in: the buffer's size; out: the data's size with the NUL). A null `data`
// asks for the size only. ERROR_NO_MORE_ITEMS past the last value; ERROR_MORE_DATA when a buffer
// is too small.
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD dataBytes);

// The data of the value `value` of `subKey` (null: `key` itself), when its type is allowed by
// `flags` (RRF_RT_*); sizes as for RegEnumValueW, and ERROR_MORE_DATA sets the size needed.
LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data,
                     LPDWORD dataBytes);

} // extern "C"
