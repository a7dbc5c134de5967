/*
 * Wraps the host's memory handles and builds a malloc-like allocator on them. The functions in the
 * handle namespace pass requests to the host's handle suite, mostly accepting null and throwing
 * where an allocation or lock fails. Malloc and Realloc return a pointer into a locked handle and
 * store the handle itself just in front of it. Realloc and Free read it back from there to unlock,
 * resize or dispose.
 */
#include "PluginBase/AE/Handle.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ThreadContext.h"

#include "ae/AEGPSuiteHandler.h"

#include <cstring>

namespace qe {

namespace handle {

PF_Handle New(uint64_t size)
{
    // The host is asked for 8 bytes more than the caller wants: New(100) requests 108. The error
    // text reports the enlarged size.
    const uint64_t hostSize = size + 8;
    PF_Handle handle = qe::AEGPSuites().HandleSuite1()->host_new_handle(hostSize);
    if (handle == nullptr)
        QE_THROW(kErrOutOfMemory, "Failed to allocate the handle of size {}", hostSize);
    return handle;
}

// Null in gives null out. It throws just when a real handle yields no content, which TryLock
// reports as null instead.
void* Lock(PF_Handle handle)
{
    void* pointer = TryLock(handle);
    if (pointer == nullptr && handle != nullptr)
        QE_THROW(kErrOutOfMemory, "Failed to lock the handle");
    return pointer;
}

void* TryLock(PF_Handle handle)
{
    return handle == nullptr ? nullptr : qe::AEGPSuites().HandleSuite1()->host_lock_handle(handle);
}

// Reads the master pointer without locking, so the address holds only as long as the host does not
// move the content.
void* GetPointer(PF_Handle handle) noexcept
{
    return handle == nullptr ? nullptr : *handle;
}

void Unlock(PF_Handle handle)
{
    if (handle != nullptr)
        qe::AEGPSuites().HandleSuite1()->host_unlock_handle(handle);
}

void Dispose(PF_Handle handle)
{
    if (handle != nullptr)
        qe::AEGPSuites().HandleSuite1()->host_dispose_handle(handle);
}

uint64_t GetSize(PF_Handle handle)
{
    return qe::AEGPSuites().HandleSuite1()->host_get_handle_size(handle);
}

PF_Handle Resize(PF_Handle handle, uint64_t newSize)
{
    PF_Handle newHandle = handle;
    if (const PF_Err err = qe::AEGPSuites().HandleSuite1()->host_resize_handle(newSize, &newHandle))
        QE_THROW(err, "Failed to call qe::AEGPSuites().HandleSuite1()->host_resize_handle(newSize, &newHandle)");
    if (newHandle == nullptr)
        QE_THROW(kErrOutOfMemory, "Failed to resize the handle of size {}", newSize);
    return newHandle;
}

} // namespace handle

namespace {

// Room for the stored handle. Where pointers have 8 bytes, Malloc(100) asks New for 108 and the
// caller's block starts 8 bytes into the content.
constexpr uint64_t kHeader = sizeof(PF_Handle);

void* StoreHandle(PF_Handle handle)
{
    auto* bytes = static_cast<char*>(handle::Lock(handle));
    std::memcpy(bytes, &handle, kHeader);
    return bytes + kHeader;
}

} // namespace

void* Malloc(uint64_t size)
{
    return StoreHandle(handle::New(size + kHeader));
}

void* Realloc(void* block, uint64_t size)
{
    // As with realloc, a null block means a plain allocation.
    if (block == nullptr)
        return StoreHandle(handle::New(size + kHeader));
    PF_Handle handle = GetMemHandle(block);
    // The content may move during a resize, so the lock is dropped first. StoreHandle then locks
    // again and rewrites the header, because the host may return a different handle. The old block
    // pointer must not be used after this.
    handle::Unlock(handle);
    return StoreHandle(handle::Resize(handle, size + kHeader));
}

void Free(void* block) noexcept
{
    try {
        PF_Handle handle = GetMemHandle(block);
        if (handle == nullptr)
            return;
        handle::Unlock(handle);
        handle::Dispose(handle);
    } catch (...) {
        // Freeing happens in clean-up paths, also outside host calls: nothing to report.
    }
}

// Valid for null or for a pointer that came from Malloc or Realloc. Any other address has no
// handle in front of it.
PF_Handle GetMemHandle(void* block) noexcept
{
    if (block == nullptr)
        return nullptr;
    PF_Handle handle = nullptr;
    std::memcpy(&handle, static_cast<char*>(block) - kHeader, kHeader);
    return handle;
}

} // namespace qe
