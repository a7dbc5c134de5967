// Stand-in for the C runtime's wide-path file opening.
#pragma once

#include <windows.h>

#include <stdio.h>

extern "C" {

// Opens a file as the Windows C runtime does: modes "r", "w", "a" (optionally "+"), in text mode
// unless "b" is given. Text mode writes every line feed as a carriage return and a line feed and
// reads a carriage return and line feed as one line feed. A folder cannot be opened. Returns
// null and sets errno on failure; the result is closed with fclose.
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);

} // extern "C"
