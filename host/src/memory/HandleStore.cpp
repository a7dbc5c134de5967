/*
 * Keeps zero-filled memory blocks that callers reach through double-pointer handles. A handle is
 * the address of a block's data field, so it stays the same while Resize swaps the bytes behind
 * it. New makes a block, Lock and Unlock count its users, and Dispose drops it whatever the count.
 * Counters set beforehand make chosen calls fail, and one mutex guards them together with the map.
 */
#include "BrimlowHost/memory/HandleStore.h"

#include <algorithm>
#include <cstring>

namespace brimlow::host {

PF_Handle HandleStore::New(uint64_t size)
{
    const std::lock_guard lock(mMutex);
    // Granted calls are used up before failures start: with 2 failures and 1 grant set, New
    // succeeds once, returns null twice, then succeeds again.
    if (mFailAllocations > 0 && mGrantedAllocations > 0) {
        --mGrantedAllocations;
    } else if (mFailAllocations > 0) {
        --mFailAllocations;
        return nullptr;
    }
    auto block = std::make_unique<Block>();
    block->bytes.assign(static_cast<size_t>(size), 0);
    block->data = block->bytes.data();
    PF_Handle handle = &block->data;
    // Moving the unique_ptr leaves the Block where it is on the heap, so the handle taken before
    // the move remains a valid key.
    mBlocks.emplace(handle, std::move(block));
    return handle;
}

// Takes no lock itself, so callers must already hold mMutex.
HandleStore::Block* HandleStore::Find(PF_Handle handle) const
{
    const auto it = mBlocks.find(handle);
    return it == mBlocks.end() ? nullptr : it->second.get();
}

void* HandleStore::Lock(PF_Handle handle)
{
    const std::lock_guard lock(mMutex);
    Block* block = Find(handle);
    if (block == nullptr)
        return nullptr;
    // Reached only for a known handle, so an unknown one does not use up a pending failure.
    if (mFailLocks > 0) {
        --mFailLocks;
        return nullptr;
    }
    ++block->locks;
    return block->data;
}

void HandleStore::Unlock(PF_Handle handle)
{
    const std::lock_guard lock(mMutex);
    if (Block* block = Find(handle); block != nullptr && block->locks > 0)
        --block->locks;
}

void HandleStore::Dispose(PF_Handle handle)
{
    const std::lock_guard lock(mMutex);
    mBlocks.erase(handle);
}

uint64_t HandleStore::GetSize(PF_Handle handle) const
{
    const std::lock_guard lock(mMutex);
    const Block* block = Find(handle);
    return block == nullptr ? 0 : block->bytes.size();
}

PF_Err HandleStore::Resize(uint64_t newSize, PF_Handle* handle)
{
    const std::lock_guard lock(mMutex);
    Block* block = handle != nullptr ? Find(*handle) : nullptr;
    if (block == nullptr)
        return PF_Err_BAD_CALLBACK_PARAM;
    // A pointer handed out by Lock would dangle once the bytes are replaced, so a locked block is
    // refused.
    if (block->locks > 0)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (mFailAllocations > 0) {
        --mFailAllocations;
        return PF_Err_OUT_OF_MEMORY;
    }
    // New memory, so that a stale master pointer shows up as moved.
    std::vector<char> bytes(static_cast<size_t>(newSize), 0);
    // Growing from 4 to 10 bytes copies 4 and leaves 6 zero; shrinking from 10 to 4 keeps the
    // first 4.
    std::memcpy(bytes.data(), block->bytes.data(), std::min(bytes.size(), block->bytes.size()));
    block->bytes = std::move(bytes);
    block->data = block->bytes.data();
    return PF_Err_NONE;
}

bool HandleStore::Contains(PF_Handle handle) const
{
    const std::lock_guard lock(mMutex);
    return Find(handle) != nullptr;
}

int32_t HandleStore::GetLockCount(PF_Handle handle) const
{
    const std::lock_guard lock(mMutex);
    const Block* block = Find(handle);
    return block == nullptr ? 0 : block->locks;
}

size_t HandleStore::GetLiveCount() const
{
    const std::lock_guard lock(mMutex);
    return mBlocks.size();
}

void HandleStore::FailNextAllocations(int count, int granted)
{
    const std::lock_guard lock(mMutex);
    mFailAllocations = count;
    mGrantedAllocations = granted;
}

void HandleStore::FailNextLocks(int count)
{
    const std::lock_guard lock(mMutex);
    mFailLocks = count;
}

} // namespace brimlow::host
