// AEGP Memory Suite.

#include "Guarded.h"
#include "SuiteEntry.h"

namespace brimlow::host {

namespace {

// Makes a handle of the given size in the host's handle table. A null name goes on as an empty
// string, and of the flags only AEGP_MemFlag_CLEAR is read.
A_Err NewMemHandle(AEGP_PluginID, const A_char* what, AEGP_MemSize size, AEGP_MemFlag flags, AEGP_MemHandle* memH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_NewMemHandle");
    // Checked before New runs, so a call with nowhere to put the handle allocates nothing that the
    // plug-in could not free.
    if (memH == nullptr)
        return A_Err_PARAMETER;
    *memH = host.GetMemHandles().New(what != nullptr ? what : "", size, (flags & AEGP_MemFlag_CLEAR) != 0);
    return A_Err_NONE;
}

A_Err FreeMemHandle(AEGP_MemHandle memH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_FreeMemHandle");
    // The handle table's own error code goes straight back to the plug-in, as it does for lock,
    // unlock and size.
    return host.GetMemHandles().Free(memH);
}

A_Err LockMemHandle(AEGP_MemHandle memH, void** pointer)
{
    BRIMLOW_SUITE_ENTRY("AEGP_LockMemHandle");
    return host.GetMemHandles().Lock(memH, pointer);
}

A_Err UnlockMemHandle(AEGP_MemHandle memH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_UnlockMemHandle");
    return host.GetMemHandles().Unlock(memH);
}

A_Err GetMemHandleSize(AEGP_MemHandle memH, AEGP_MemSize* size)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetMemHandleSize");
    return host.GetMemHandles().GetSize(memH, size);
}

const AEGP_MemorySuite1 kMemorySuite =
    GuardedSuite<AEGP_MemorySuite1, &NewMemHandle, &FreeMemHandle, &LockMemHandle, &UnlockMemHandle,
                 &GetMemHandleSize>();

} // namespace

void RegisterMemorySuite(SuiteRegistry& registry)
{
    // The registry is given the table's address, which stays valid because the table is a constant
    // with static storage.
    registry.Add(kAEGPMemorySuite, kAEGPMemorySuiteVersion1, &kMemorySuite);
}

} // namespace brimlow::host
