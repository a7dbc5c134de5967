// Stand-in for the C runtime's wide-path file opening, which Windows declares in <stdio.h>: the
// system's <stdio.h>, then _wfopen.
#pragma once

#include_next <stdio.h>

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Opens a file as the Windows C runtime does: modes "r", "w", "a" (optionally "+"), in text mode
// unless "b" is given. Text mode writes every line feed as a carriage return and a line feed and
// reads a carriage return and line feed as one line feed. A folder cannot be opened. Returns
// null and sets errno on failure; the result is closed with fclose.
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);

#ifdef __cplusplus
} // extern "C"
#endif
