// The host's memory handles: PF handles that move when resized unless locked, and AEGP memory
// handles.
#include "BrimlowHost/memory/HandleStore.h"
#include "BrimlowHost/memory/MemHandleStore.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace brimlow::host;

// Takes one handle of each store through its life: made, locked, unlocked and disposed of or
// freed. HandleStore must keep content across a resize, and MemHandleStore must answer a handle it
// no longer knows with an error.
TEST(HandleStore, ResizeKeepsContentAndRefusesLockedHandles)
{
    HandleStore store;
    PF_Handle handle = store.New(4);
    std::memcpy(store.Lock(handle), "abcd", 4);
    EXPECT_EQ(store.Resize(8, &handle), PF_Err_INTERNAL_STRUCT_DAMAGED); // locked memory never moves
    store.Unlock(handle);
    EXPECT_EQ(store.Resize(8, &handle), PF_Err_NONE);
    EXPECT_EQ(store.GetSize(handle), 8u);
    // The four bytes gained by growing from 4 to 8 must read as zero.
    EXPECT_EQ(std::memcmp(*handle, "abcd\0\0\0\0", 8), 0);
    EXPECT_EQ(store.Resize(2, &handle), PF_Err_NONE);
    EXPECT_EQ(std::memcmp(*handle, "ab", 2), 0);
    store.Dispose(handle);
    EXPECT_EQ(store.GetLiveCount(), 0u);
}

TEST(MemHandleStore, LockUnlockFreeAndUnknownHandles)
{
    MemHandleStore store;
    // The 3 bytes include the terminating zero, which lets the memory be compared as a string
    // below.
    const AEGP_MemHandle handle = store.NewWithBytes("text", "hi", 3);
    void* pointer = nullptr;
    EXPECT_EQ(store.Lock(handle, &pointer), A_Err_NONE);
    EXPECT_STREQ(static_cast<const char*>(pointer), "hi");
    EXPECT_EQ(store.Unlock(handle), A_Err_NONE);
    EXPECT_EQ(store.Unlock(handle), A_Err_PARAMETER); // not locked any more
    EXPECT_EQ(store.Free(handle), A_Err_NONE);
    EXPECT_EQ(store.Free(handle), A_Err_PARAMETER); // freed twice
    AEGP_MemSize size = 0;
    EXPECT_EQ(store.GetSize(handle, &size), A_Err_PARAMETER);
}

} // namespace
