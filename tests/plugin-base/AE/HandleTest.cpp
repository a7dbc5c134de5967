/*
 * Checks the memory helpers built on host handles, and the smart pointers that go with them. The
 * handle functions reach the host through the current call, so a test keeps an InProcessCall alive
 * while it uses them and then inspects the host's sizes, lock counts and live handles. Malloc,
 * Realloc and Free build on the same handles: a block stays locked while in use, with its handle
 * stored in the 8 bytes before it.
 */
#include "support/Flavour.h"
#include "support/InProcessCall.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/Handle.h"
#include "PluginBase/MakeUnique.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using brimlow::test::InProcessCall;

TEST(Handle, NewAddsEightBytesAndNullHandlesAreNoHandles)
{
    InProcessCall call;
    const PF_Handle handle = qe::handle::New(64);
    EXPECT_EQ(qe::handle::GetSize(handle), 72u);
    EXPECT_EQ(qe::handle::Lock(nullptr), nullptr);
    EXPECT_EQ(qe::handle::GetPointer(nullptr), nullptr);
    EXPECT_NO_THROW(qe::handle::Unlock(nullptr));
    EXPECT_NO_THROW(qe::handle::Dispose(nullptr));
    qe::handle::Dispose(handle);
    EXPECT_EQ(call.GetHost().GetHandles().GetLiveCount(), 0u);
}

TEST(Handle, HostRefusalsBecomeExceptions)
{
    InProcessCall call;
    const struct {
        const char* name;
        std::function<void()> action;
        int32_t code;
        std::string function;
        std::string message;
    } cases[] = {
        {"no memory",
         [&] {
             call.GetHost().GetHandles().FailNextAllocations(1);
             qe::handle::New(100);
         },
         4, "qe::handle::New", "Failed to allocate the handle of size 108"},
        {"lock refused", [] { qe::handle::Lock(reinterpret_cast<PF_Handle>(16)); }, 4, "qe::handle::Lock",
         "Failed to lock the handle"},
        {"resize of a locked handle",
         [] {
             // The lock makes the host refuse the resize. The expected message quotes the failed
             // call as written in the source, so renaming its arguments changes this text.
             const PF_Handle handle = qe::handle::New(4);
             qe::handle::Lock(handle);
             qe::handle::Resize(handle, 8);
         },
         512, "qe::handle::Resize",
         "Failed to call qe::AEGPSuites().HandleSuite1()->host_resize_handle(newSize, &newHandle)"},
    };
    for (const auto& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << "no throw: " << c.name;
        } catch (const qe::Exception& e) {
            EXPECT_EQ(e.GetCode(), c.code) << c.name;
            EXPECT_NE(std::string(e.what()).find("Throw in function " + brimlow::test::FunctionName(c.function) +
                                                 "() with message \"" + c.message + "\""),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(Handle, MallocKeepsTheHandleInFrontOfTheBlock)
{
    InProcessCall call;
    auto& handles = call.GetHost().GetHandles();
    void* empty = qe::Malloc(0);
    void* other = qe::Malloc(0);
    // Even empty blocks have a handle of their own, so their addresses differ.
    EXPECT_NE(empty, other);
    const PF_Handle handle = qe::GetMemHandle(empty);
    // 8 bytes for the stored handle, 0 for the content and the 8 spare ones added by New.
    EXPECT_EQ(handles.GetSize(handle), 16u);
    EXPECT_EQ(handles.GetLockCount(handle), 1);
    EXPECT_EQ(static_cast<char*>(empty), *handle + 8);
    qe::Free(empty);
    qe::Free(other);
    EXPECT_EQ(handles.GetLiveCount(), 0u);
}

TEST(Handle, ReallocGrowsKeepingTheContent)
{
    InProcessCall call;
    auto& handles = call.GetHost().GetHandles();
    auto* block = static_cast<char*>(qe::Realloc(nullptr, 100));
    EXPECT_EQ(handles.GetSize(qe::GetMemHandle(block)), 116u); // as Malloc(100)
    std::memset(block, 7, 100);
    auto* grown = static_cast<char*>(qe::Realloc(block, 200));
    // The handle is looked up from the new address, since growing may move the block and leave the
    // old pointer stale.
    const PF_Handle handle = qe::GetMemHandle(grown);
    // 8 bytes for the stored handle plus 200 for the content: resizing adds no spare bytes, unlike
    // the first allocation with 8 + 100 + 8 = 116.
    EXPECT_EQ(handles.GetSize(handle), 208u);
    // The host refuses to resize a locked handle, so the lock has to be released for growing; the
    // block must come back locked exactly once.
    EXPECT_EQ(handles.GetLockCount(handle), 1);
    EXPECT_EQ(grown, *handle + 8);
    EXPECT_EQ(std::count(grown, grown + 100, 7), 100);
    qe::Free(grown);
    EXPECT_EQ(handles.GetLiveCount(), 0u);
}

TEST(Handle, FreeNeverThrows)
{
    EXPECT_NO_THROW(qe::Free(nullptr));
    // Outside a host call the host cannot be reached: nothing happens and nothing is reported.
    struct {
        // Lies directly in front of block, where Free looks for the handle of a block from Malloc.
        PF_Handle handle = reinterpret_cast<PF_Handle>(16);
        char block[8] = {};
    } fake;
    EXPECT_NO_THROW(qe::Free(fake.block));
}

TEST(Handle, LockUniqueAndCreatorUnlockButKeepTheHandle)
{
    InProcessCall call;
    auto& handles = call.GetHost().GetHandles();
    PF_Handle handle = nullptr;
    {
        const qe::handle::Creator<int> creator(41);
        handle = creator.GetHandle();
        EXPECT_EQ(*creator, 41);
        EXPECT_EQ(handles.GetLockCount(handle), 1);
    }
    EXPECT_EQ(handles.GetLockCount(handle), 0);
    {
        const qe::UniquePtr<int> value = qe::handle::LockUnique<int>(handle);
        EXPECT_EQ(*value, 41);
        EXPECT_EQ(handles.GetLockCount(handle), 1);
    }
    EXPECT_EQ(handles.GetLockCount(handle), 0);
    EXPECT_TRUE(handles.Contains(handle));
    // Neither Creator nor LockUnique owns the handle, they hold just its lock, so the test has to
    // dispose of it itself.
    qe::handle::Dispose(handle);
}

struct Counted {
    static inline int destroyed = 0;
    virtual ~Counted() = default;
};
// Comes first among the bases of Derived, so that Counted lies behind it and a Counted pointer
// differs from the address of the whole object.
struct Padding {
    virtual ~Padding() = default;
    long long bytes[3] = {};
};
struct Derived : Padding, Counted {
    // Counts here and not in Counted, so the number rises only if the destructor of the derived
    // type runs.
    ~Derived() override { ++destroyed; }
    std::string text = "kept alive until the right destructor runs";
};

TEST(MakeUnique, ABasePointerDestroysTheDerivedObject)
{
    // The counter is static and outlives the test, so a repeated run in one process would
    // otherwise start at 1.
    Counted::destroyed = 0;
    {
        qe::UniquePtr<Derived> derived = qe::MakeUnique<Derived>();
        const qe::UniquePtr<Counted> base = std::move(derived); // a base at a non-zero offset
        EXPECT_NE(static_cast<void*>(base.get()), nullptr);
    }
    EXPECT_EQ(Counted::destroyed, 1);
    const qe::UniquePtr<Counted> empty;
    EXPECT_EQ(empty.get(), nullptr);
}

} // namespace
