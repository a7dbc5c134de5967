// PF Handle Suite.

#include "Guarded.h"
#include "SuiteEntry.h"

#include "ae/EffectSuites.h"

namespace brimlow::host {

namespace {

// Passes a plug-in's handle calls on to the current host's handle table, which does the actual
// work. Only ResizeHandle can return an error code; when another call throws, Guarded answers null
// for a pointer and 0 for a size.
PF_Handle NewHandle(A_u_longlong size)
{
    return Host::Current().GetHandles().New(size);
}

void* LockHandle(PF_Handle handle)
{
    return Host::Current().GetHandles().Lock(handle);
}

void UnlockHandle(PF_Handle handle)
{
    Host::Current().GetHandles().Unlock(handle);
}

void DisposeHandle(PF_Handle handle)
{
    Host::Current().GetHandles().Dispose(handle);
}

A_u_longlong GetHandleSize(PF_Handle handle)
{
    return Host::Current().GetHandles().GetSize(handle);
}

// Takes the handle by address, unlike the other calls, and returns the table's own result.
PF_Err ResizeHandle(A_u_longlong newSize, PF_Handle* handle)
{
    BRIMLOW_SUITE_ENTRY("host_resize_handle");
    return host.GetHandles().Resize(newSize, handle);
}

const PF_HandleSuite1 kHandleSuite =
    GuardedSuite<PF_HandleSuite1, &NewHandle, &LockHandle, &UnlockHandle, &DisposeHandle, &GetHandleSize,
                 &ResizeHandle>();

} // namespace

void RegisterHandleSuite(SuiteRegistry& registry)
{
    registry.Add(kPFHandleSuite, kPFHandleSuiteVersion1, &kHandleSuite);
}

} // namespace brimlow::host
