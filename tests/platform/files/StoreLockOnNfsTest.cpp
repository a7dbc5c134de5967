// The lock of a stand-in's store on a file system that locks only files opened for writing, as an
// NFS client locks them: this test's flock follows that rule (support/NfsFlock.cpp, one of its
// sources).

#include <StandInFiles/StoreLock.h>

#include "platform/files/LockTakers.h"
#include "support/AnotherUsersFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using brimlow::test::AnotherProcessTakes;
using brimlow::test::TakenWithoutPrivileges;
using standin::StoreLock;
using namespace std::chrono_literals;

// One holder at a time there too: the lock file is opened for writing, and a held lock keeps the
// other processes waiting until their wait runs out.
TEST(StoreLockOnNfs, OneHolderAtATime)
{
    const brimlow::test::TempFolder folder("brimlow-store-lock");
    const fs::path store = folder / "Clipboard";
    {
        std::string unusable;
        const std::optional<StoreLock> held = StoreLock::Take(store, unusable, 0ms);
        ASSERT_TRUE(held) << unusable;
        EXPECT_FALSE(AnotherProcessTakes(store, 50ms));
        EXPECT_EQ(TakenWithoutPrivileges(store), "held") << "by the lock file's owner, not the root user";
    }
    EXPECT_TRUE(AnotherProcessTakes(store, 0ms));
    EXPECT_EQ(TakenWithoutPrivileges(store), "taken");
}

// A lock file its owner made read-only, as an earlier version made them for every user to read, is given
// the mode of a new one through the descriptor opened for reading, then opened for writing: its
// owner's processes (not the root user's, which open any file for writing) take its lock, and wait
// while another holds it. The file keeps what it held.
TEST(StoreLockOnNfs, TheOwnersReadOnlyLockFileIsGivenItsModeAndTaken)
{
    for (const bool heldByAnother : {false, true}) {
        SCOPED_TRACE(heldByAnother ? "held by another process" : "free");
        const brimlow::test::TempFolder folder("brimlow-store-lock");
        const fs::path store = folder / "Clipboard";
        const fs::path lock = folder.Write("Clipboard.lock", "as it was");
        fs::permissions(lock, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        struct stat before {};
        ASSERT_EQ(::stat(lock.c_str(), &before), 0);
        std::string unusable;
        std::optional<StoreLock> other;
        if (heldByAnother) {
            other = StoreLock::Take(store, unusable, 0ms);
            ASSERT_TRUE(other) << unusable;
        }
        EXPECT_EQ(TakenWithoutPrivileges(store), heldByAnother ? "held" : "taken");
        struct stat after {};
        ASSERT_EQ(::stat(lock.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0644u) << "written by its owner in a folder of its owner's";
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
        EXPECT_EQ(folder.Read("Clipboard.lock"), "as it was");
    }
}

// A lock file that this process may only read, of another user, refuses the lock at once, in the
// line that names it and says why, and is left as it is; so says Unusable, which a reader of the
// store asks without the lock.
TEST(StoreLockOnNfs, ALockFileThisUserMayOnlyReadRefusesTheLock)
{
    for (const mode_t mode : {0444, 0644}) {
        SCOPED_TRACE(mode == 0444 ? "read by every user" : "written by its owner alone");
        const brimlow::test::TempFolder folder("brimlow-store-lock");
        const fs::path store = folder / "Clipboard";
        const fs::path lock = folder.Write("Clipboard.lock", "theirs");
        if (!brimlow::test::GiveToAnotherUser(lock, mode))
            GTEST_SKIP() << "only the root user gives a file to another user (chown)";
        const std::string refusal = "lock file " + lock.string() +
                                    " cannot be used: its file system locks only files opened for writing, and this "
                                    "user may only read it";
        EXPECT_EQ(TakenWithoutPrivileges(store), refusal);
        EXPECT_EQ(brimlow::test::AnsweredWithoutPrivileges([&] { return StoreLock::Unusable(store); }), refusal);
        EXPECT_TRUE(AnotherProcessTakes(store, 0ms)) << "by the root user, who may write it; none held it";
        struct stat status {};
        ASSERT_EQ(::stat(lock.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
        EXPECT_EQ(status.st_uid, brimlow::test::kAnotherUser);
        EXPECT_EQ(folder.Read("Clipboard.lock"), "theirs");
    }
}

} // namespace
