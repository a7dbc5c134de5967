// The lock of a stand-in's store on a file system that locks only files opened for writing, as an
// NFS client locks them: this test's flock follows that rule (support/NfsFlock.cpp, one of its
// sources).

#include <StandInFiles/StoreLock.h>

#include "platform/files/LockTakers.h"
#include "support/AnotherUsersFile.h"
#include "support/RestrictedNamespaces.h"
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

// One holder at a time there too, through a lock file made for it or one its owner made read-only,
// as an earlier version made them for every user to read: that one is given the mode of a new one
// through the descriptor opened for reading, then opened for writing, and keeps what it held. The
// owner's processes (not the root user's, which open any file for writing) take the lock when it is
// free, and find it held while another process holds it.
TEST(StoreLockOnNfs, TheOwnersProcessesTakeTheLockOneAtATime)
{
    const struct {
        const char* what;
        bool earlierVersions; // the lock file is there, read-only for its owner too
        bool held;            // by another process
    } cases[] = {
        {"a lock file made for it, free", false, false},
        {"a lock file made for it, held", false, true},
        {"an earlier version's lock file, free", true, false},
        {"an earlier version's lock file, held", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const brimlow::test::TempFolder folder("brimlow-store-lock");
        const fs::path store = folder / "Clipboard";
        const fs::path lock = folder / "Clipboard.lock";
        struct stat before {};
        if (c.earlierVersions) {
            folder.Write("Clipboard.lock", "as it was");
            fs::permissions(lock, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            ASSERT_EQ(::stat(lock.c_str(), &before), 0);
        }
        std::string unusable;
        std::optional<StoreLock> other;
        if (c.held) {
            other = StoreLock::Take(store, unusable, 0ms);
            ASSERT_TRUE(other) << unusable;
            EXPECT_FALSE(AnotherProcessTakes(store, 50ms));
        }
        EXPECT_EQ(TakenWithoutPrivileges(store), c.held ? "held" : "taken");
        struct stat after {};
        ASSERT_EQ(::stat(lock.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0644u) << "written by its owner in a folder of its owner's";
        if (c.earlierVersions) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
            EXPECT_EQ(folder.Read("Clipboard.lock"), "as it was");
        }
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

// Through a mount that is read-only no process stores anything, nor may any open the lock file for
// writing: there the lock holds nothing and is given at once, as where no lock file can be made,
// rather than refused for want of writing, so that a reader of the store (a paste) goes on. Whoever
// made the lock file, this version or an earlier one.
TEST(StoreLockOnNfs, ThroughAMountThatIsReadOnlyTheLockIsGivenAtOnce)
{
    for (const mode_t mode : {0644, 0444}) {
        SCOPED_TRACE(mode == 0644 ? "a lock file made for it" : "an earlier version's lock file");
        const brimlow::test::TempFolder folder("brimlow-store-lock");
        const fs::path store = folder / "Clipboard";
        const fs::path lock = folder.Write("Clipboard.lock", "");
        fs::permissions(lock, static_cast<fs::perms>(mode));
        const std::string answer = brimlow::test::AnsweredOnAReadOnlyMount(folder.Path(), [&] {
            std::string unusable;
            const bool taken = StoreLock::Take(store, unusable, 0ms).has_value();
            return (taken ? "taken" : "refused") + ("; " + unusable) + "; " + StoreLock::Unusable(store);
        });
        if (answer.starts_with("no mount: ")) {
            GTEST_SKIP() << "no folder can be mounted read-only here (" << answer << ")";
        }
        EXPECT_EQ(answer, "taken; ; ");
    }
}

// Where a machine's policy refuses a user namespace its map, the read-only mount's test skips, saying
// why.
class StoreLockOnNfsWhereNamespacesAreRestricted : public ::testing::TestWithParam<brimlow::test::NamespaceMaker> {};

TEST_P(StoreLockOnNfsWhereNamespacesAreRestricted, TheReadOnlyMountsTestSkipsOnlyWhereTheMapIsRefused)
{
    brimlow::test::ExpectSkippedOnlyWhereTheMapIsRefused("StoreLockOnNfs.ThroughAMountThatIsReadOnlyTheLockIsGivenAtOnce",
                                                         GetParam());
}

INSTANTIATE_TEST_SUITE_P(Makers, StoreLockOnNfsWhereNamespacesAreRestricted, brimlow::test::NamespaceMakers(),
                         brimlow::test::NameOf);

} // namespace
