// Stand-in for the part of the Windows API that the plug-ins use on Linux: basic types, global
// memory blocks and the clipboard. Our own declarations; types and values are the real ones.
// WCHAR is wchar_t as on Windows; wchar_t is 32 bits wide on Linux, so wide texts hold one code
// point per element here and UTF-16 on Windows.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef int BOOL;
typedef float FLOAT;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef LONG HRESULT;
typedef size_t SIZE_T;
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef void* LPVOID;
typedef void* HANDLE;
typedef HANDLE HGLOBAL;
typedef struct HWND__* HWND;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005)
#define E_INVALIDARG ((HRESULT)0x80070057)

#define MAX_PATH 260

// Global memory (kernel32). A moveable block is reached through GlobalLock.
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040

// Standard clipboard formats.
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8
#define CF_UNICODETEXT 13

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);

// The clipboard (user32). One thread at a time has it open; the data handles it gives are owned
// by the clipboard and valid until it is closed. SetClipboardData takes ownership of the block.
// Stand-in: the content lives in the file "Clipboard" under the stand-in's root folder
// (BRIMLOW_WIN32_ROOT, see shlobj.h), so that it is shared between processes.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard(void);
BOOL EmptyClipboard(void);
HANDLE GetClipboardData(UINT format);
HANDLE SetClipboardData(UINT format, HANDLE block);
// The format after `format` on the clipboard this thread has open (the first after 0), in the
// stand-in's order, that of their numbers; 0 after the last, or when this thread has not opened it.
UINT EnumClipboardFormats(UINT format);

} // extern "C"
