#pragma once

#include "PluginBase/MakeUnique.h"

#include "ae/Effect.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace qe {

// Host memory handles (PF Handle Suite of the current host call). A null handle is accepted by
// Lock, GetPointer, Unlock and Dispose and means "no handle". Every operation needs a host call on
// the calling thread.
namespace handle {

// A handle of size + 8 bytes. Throws qe::Exception 4 when the host has no memory.
PF_Handle New(uint64_t size);
// The content, locked; null for a null handle. Throws qe::Exception 4 when the host refuses.
void* Lock(PF_Handle handle);
// The same, with null when the host yields no content.
void* TryLock(PF_Handle handle);
// The current master pointer without locking; null for a null handle.
void* GetPointer(PF_Handle handle) noexcept;
void Unlock(PF_Handle handle);
void Dispose(PF_Handle handle);
// The host's size of the handle (including the 8 spare bytes of New).
uint64_t GetSize(PF_Handle handle);
// Resizes to exactly newSize; returns the handle the host gives back, which may differ.
PF_Handle Resize(PF_Handle handle, uint64_t newSize);

// The content of a handle as a T, locked while the pointer lives; the deleter only unlocks.
template <class T>
UniquePtr<T> LockUnique(PF_Handle handle)
{
    return UniquePtr<T>(static_cast<T*>(Lock(handle)), [handle](void*) { Unlock(handle); });
}

// Makes a T inside a new handle and keeps the handle locked while the creator lives; the handle
// and its T outlive the creator.
template <class T>
class Creator {
public:
    template <class... Args>
    explicit Creator(Args&&... args) : mHandle(New(sizeof(T)))
    {
        try {
            void* memory = Lock(mHandle);
            std::memset(memory, 0, sizeof(T));
            mObject = new (memory) T(std::forward<Args>(args)...);
        } catch (...) {
            Unlock(mHandle);
            Dispose(mHandle);
            throw;
        }
    }
    ~Creator() { Unlock(mHandle); }

    Creator(const Creator&) = delete;
    Creator& operator=(const Creator&) = delete;

    PF_Handle GetHandle() const { return mHandle; }
    T* operator->() const { return mObject; }
    T& operator*() const { return *mObject; }

private:
    PF_Handle mHandle;
    T* mObject = nullptr;
};

} // namespace handle

// Heap blocks carved from host handles: the handle stays locked for the block's life and sits in
// the 8 bytes in front of the block.
void* Malloc(uint64_t size);
// A null block makes a new one; the old contents are kept as the host's resize keeps them.
void* Realloc(void* block, uint64_t size);
// Null is ignored. Never throws and reports nothing.
void Free(void* block) noexcept;
PF_Handle GetMemHandle(void* block) noexcept;

} // namespace qe
