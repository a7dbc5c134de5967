// The lock that processes sharing a stand-in's store take around one step of it.

#include <StandInFiles/StoreLock.h>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

namespace fs = std::filesystem;
using standin::StoreLock;
using namespace std::chrono_literals;

// Whether a child process, started while the caller holds what it holds, could take the lock of
// `store` within `wait`.
bool AnotherProcessTakes(const fs::path& store, std::chrono::milliseconds wait)
{
    brimlow::test::ChildProcess child([&] { return StoreLock::Take(store, wait).has_value(); });
    child.Go();
    return child.Wait();
}

// One holder at a time, among processes and within one; the lock goes with its holder.
TEST(StoreLock, OneHolderAtATime)
{
    const brimlow::test::TempFolder folder("brimlow-store-lock");
    const fs::path store = folder / "folder made for it" / "Clipboard";
    {
        const std::optional<StoreLock> held = StoreLock::Take(store, 0ms);
        ASSERT_TRUE(held);
        EXPECT_FALSE(AnotherProcessTakes(store, 50ms));
        EXPECT_FALSE(StoreLock::Take(store, 50ms)) << "a second holder in this process";
        EXPECT_TRUE(AnotherProcessTakes(folder / "folder made for it" / "Other", 0ms)) << "another store's";
    }
    EXPECT_TRUE(AnotherProcessTakes(store, 0ms));
    EXPECT_TRUE(fs::is_regular_file(store.native() + ".lock")) << "the lock file stays";
    EXPECT_FALSE(fs::exists(store)) << "the store is not made";
}

// Where no lock file can be made, nothing can be stored either: the lock is given at once, and
// holds nothing that keeps another process out.
TEST(StoreLock, WhereNoLockFileCanBeMadeTheLockIsGivenAtOnce)
{
    const fs::path store = "/proc/self/no such folder/Clipboard";
    const std::optional<StoreLock> held = StoreLock::Take(store, 0ms);
    EXPECT_TRUE(held);
    EXPECT_TRUE(AnotherProcessTakes(store, 0ms));
}

} // namespace
