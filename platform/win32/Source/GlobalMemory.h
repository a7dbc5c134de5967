#pragma once

#include <windows.h>

#include <vector>

namespace win32 {

// What an HGLOBAL points to in the stand-in.
struct GlobalBlock {
    std::vector<unsigned char> mBytes;
    int mLocks = 0;
};

inline GlobalBlock* ToBlock(HGLOBAL handle) { return static_cast<GlobalBlock*>(handle); }

} // namespace win32
