#pragma once

#include "PluginBase/AE/AEGP/Suites.h"

namespace qe::AEGP {

// An AEGP memory handle the wrapper owns: unlocked (when locked) and freed when destroyed.
class MemHandle : public ObjectBase {
public:
    MemHandle(Suites& suites, AEGP_MemHandle handle);
    MemHandle(MemHandle&& other) noexcept;
    MemHandle& operator=(MemHandle&&) = delete;
    ~MemHandle();

    // Locks on the first call and returns the same pointer afterwards.
    void* GetPtr();
    AEGP_MemSize GetSize();

protected:
    AEGP_MemHandle mMemHandle;
    void* mPtr = nullptr;
};

// A memory handle holding a NUL-terminated UTF-16 text.
class MemHandleStringUFT16 : public MemHandle {
public:
    using MemHandle::MemHandle;

    std::string GetStringUTF8();
};

// The text of a UTF-16 memory handle the host returned as UTF-8; a null handle gives "".
std::string TakeStringUTF8(Suites& suites, AEGP_MemHandle handle);

} // namespace qe::AEGP
