/*
 * Backs the Win32 global memory calls with GlobalBlock objects on the heap, the handle being the
 * object's address. The lock count only feeds GlobalUnlock's answer; GlobalFree deletes the block
 * whatever the count.
 */
#include "GlobalMemory.h"

#include <new>

extern "C" HGLOBAL GlobalAlloc(UINT, SIZE_T bytes)
{
    // Blocks always start zeroed here, which GMEM_ZEROINIT asks for and nothing forbids otherwise.
    try {
        return new win32::GlobalBlock{std::vector<unsigned char>(bytes), 0};
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" LPVOID GlobalLock(HGLOBAL handle)
{
    win32::GlobalBlock* block = win32::ToBlock(handle);
    if (block == nullptr || block->mBytes.empty())
        return nullptr;
    ++block->mLocks;
    return block->mBytes.data();
}

extern "C" BOOL GlobalUnlock(HGLOBAL handle)
{
    win32::GlobalBlock* block = win32::ToBlock(handle);
    if (block == nullptr || block->mLocks == 0)
        return FALSE;
    // After two locks the first unlock gives TRUE and the second FALSE, which here means fully
    // unlocked.
    return --block->mLocks > 0 ? TRUE : FALSE;
}

extern "C" SIZE_T GlobalSize(HGLOBAL handle)
{
    const win32::GlobalBlock* block = win32::ToBlock(handle);
    return block ? block->mBytes.size() : 0;
}

extern "C" HGLOBAL GlobalFree(HGLOBAL handle)
{
    delete win32::ToBlock(handle);
    return nullptr;
}
