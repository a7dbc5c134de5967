// Stand-in for the Win32 event calls that fence waits use. Our own declarations; values are the
// real ones. An event handle is closed with CloseHandle.
#pragma once

#include <windows.h>

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define SYNCHRONIZE 0x00100000u
#define EVENT_MODIFY_STATE 0x0002u
#define CREATE_EVENT_MANUAL_RESET 0x00000001u
#define CREATE_EVENT_INITIAL_SET 0x00000002u

typedef struct SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef const char* LPCSTR;

extern "C" {

// Null when the flags or the access are not ones the stand-in knows.
HANDLE CreateEventExA(LPSECURITY_ATTRIBUTES attributes, LPCSTR name, DWORD flags, DWORD access);
BOOL SetEvent(HANDLE event);
// WAIT_OBJECT_0 when the event was set (an auto-reset event is reset again), WAIT_TIMEOUT after
// `milliseconds`, WAIT_FAILED for a handle that is not an open event.
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
BOOL CloseHandle(HANDLE handle);

} // extern "C"
