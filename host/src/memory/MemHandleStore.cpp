/*
 * Owns named memory blocks and hands out the address of each Block as an opaque handle. That
 * address is merely a map key, so an unknown handle is answered with A_Err_PARAMETER in Lock,
 * Unlock, Free and GetSize, without being dereferenced. The bytes themselves are reached through
 * the pointer Lock gives.
 */
#include "BrimlowHost/memory/MemHandleStore.h"

#include <cstring>

namespace brimlow::host {

AEGP_MemHandle MemHandleStore::New(const std::string& name, uint64_t size, bool clear)
{
    auto block = std::make_unique<Block>();
    block->name = name;
    // Not cleared on request still gives defined bytes here: a recognisable pattern.
    block->bytes.assign(static_cast<size_t>(size), clear ? 0 : static_cast<char>(0xCD));
    auto handle = reinterpret_cast<AEGP_MemHandle>(block.get());
    // The block is built before the mutex is taken, so allocating and filling it does not hold up
    // other threads.
    const std::lock_guard lock(mMutex);
    mBlocks.emplace(handle, std::move(block));
    return handle;
}

AEGP_MemHandle MemHandleStore::NewWithBytes(const std::string& name, const void* data, uint64_t size)
{
    AEGP_MemHandle handle = New(name, size, true);
    // New takes mMutex itself and has released it by now; locking before that call would make one
    // thread take the mutex twice.
    const std::lock_guard lock(mMutex);
    if (size > 0)
        std::memcpy(mBlocks.at(handle)->bytes.data(), data, static_cast<size_t>(size));
    return handle;
}

A_Err MemHandleStore::Lock(AEGP_MemHandle handle, void** pointer)
{
    const std::lock_guard lock(mMutex);
    const auto it = mBlocks.find(handle);
    // Both checks precede the count, so a failed call leaves nothing to unlock.
    if (it == mBlocks.end() || pointer == nullptr)
        return A_Err_PARAMETER;
    ++it->second->locks;
    *pointer = it->second->bytes.data();
    return A_Err_NONE;
}

A_Err MemHandleStore::Unlock(AEGP_MemHandle handle)
{
    const std::lock_guard lock(mMutex);
    const auto it = mBlocks.find(handle);
    // An unlock without a matching lock is reported and the count never drops below zero.
    if (it == mBlocks.end() || it->second->locks == 0)
        return A_Err_PARAMETER;
    --it->second->locks;
    return A_Err_NONE;
}

A_Err MemHandleStore::Free(AEGP_MemHandle handle)
{
    const std::lock_guard lock(mMutex);
    return mBlocks.erase(handle) == 1 ? A_Err_NONE : A_Err_PARAMETER;
}

A_Err MemHandleStore::GetSize(AEGP_MemHandle handle, AEGP_MemSize* size) const
{
    const std::lock_guard lock(mMutex);
    const auto it = mBlocks.find(handle);
    if (it == mBlocks.end() || size == nullptr)
        return A_Err_PARAMETER;
    *size = it->second->bytes.size();
    return A_Err_NONE;
}

size_t MemHandleStore::GetLiveCount() const
{
    const std::lock_guard lock(mMutex);
    return mBlocks.size();
}

} // namespace brimlow::host
