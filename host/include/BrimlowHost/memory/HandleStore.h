#pragma once

#include "ae/Effect.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace brimlow::host {

// PF handles: relocatable blocks whose handle points at the block's master pointer. A locked
// handle's memory never moves; an unlocked one may move on resize.
class HandleStore {
public:
    PF_Handle New(uint64_t size);
    void* Lock(PF_Handle handle);
    void Unlock(PF_Handle handle);
    void Dispose(PF_Handle handle);
    uint64_t GetSize(PF_Handle handle) const;
    // Keeps the content (up to the smaller size); refuses a locked handle.
    PF_Err Resize(uint64_t newSize, PF_Handle* handle);

    bool Contains(PF_Handle handle) const;
    int32_t GetLockCount(PF_Handle handle) const;
    size_t GetLiveCount() const;

    // Makes `count` allocations fail (the host is out of memory) after the next `granted` are
    // made, for tests.
    void FailNextAllocations(int count, int granted = 0);
    // Makes the next locks answer null, for tests.
    void FailNextLocks(int count);

private:
    struct Block {
        char* data = nullptr; // the master pointer: the handle points here
        std::vector<char> bytes;
        int32_t locks = 0;
    };
    Block* Find(PF_Handle handle) const;

    mutable std::recursive_mutex mMutex;
    std::map<PF_Handle, std::unique_ptr<Block>> mBlocks;
    int mFailAllocations = 0;
    int mGrantedAllocations = 0; // made before those that fail
    int mFailLocks = 0;
};

} // namespace brimlow::host
