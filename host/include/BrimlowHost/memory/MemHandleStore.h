#pragma once

#include "ae/AEGPSuites.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brimlow::host {

// AEGP memory handles: named blocks handed to plug-ins, which lock, unlock and free them.
class MemHandleStore {
public:
    AEGP_MemHandle New(const std::string& name, uint64_t size, bool clear);
    // A handle holding bytes (texts, script results).
    AEGP_MemHandle NewWithBytes(const std::string& name, const void* data, uint64_t size);
    A_Err Lock(AEGP_MemHandle handle, void** pointer);
    A_Err Unlock(AEGP_MemHandle handle);
    A_Err Free(AEGP_MemHandle handle);
    A_Err GetSize(AEGP_MemHandle handle, AEGP_MemSize* size) const;

    size_t GetLiveCount() const;

private:
    struct Block {
        std::string name;
        std::vector<char> bytes;
        int32_t locks = 0;
    };
    mutable std::mutex mMutex;
    std::map<AEGP_MemHandle, std::unique_ptr<Block>> mBlocks;
};

} // namespace brimlow::host
