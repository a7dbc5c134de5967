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
using brimlow::test::AnsweredAs;
using brimlow::test::TakeLock;
using brimlow::test::TakenAtOnce;
using brimlow::test::TakenWithoutPrivileges;
using brimlow::test::UnusableLock;
using brimlow::test::User;
using standin::StoreLock;
using namespace std::chrono_literals;

// How a lock is refused on such a file system to a process that may only read its lock file.
std::string RefusedForWantOfWriting(const fs::path& lock)
{
    return "lock file " + lock.string() +
           " cannot be used: its file system locks only files opened for writing, and this user may only read it";
}

// A folder of the test's that every user may search, and a folder in it that `group` owns, of `mode`.
fs::path SharedFolder(const brimlow::test::TempFolder& folder, gid_t group, mode_t mode)
{
    const fs::path shared = folder / "win32";
    fs::create_directory(shared);
    const bool made = ::chmod(folder.Path().c_str(), 0755) == 0 && ::chown(shared.c_str(), 0, group) == 0 &&
                      ::chmod(shared.c_str(), mode) == 0;
    EXPECT_TRUE(made) << shared;
    return shared;
}

// One holder at a time there too, through a lock file made for it or one its owner made read-only,
// as an earlier version made them for every user to read: that one is given the mode of a new one
// through the descriptor opened for reading, then opened for writing, and stays the same file. The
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
            folder.Write("Clipboard.lock", ""); // no version writes a lock file
            fs::permissions(lock, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            ASSERT_EQ(::stat(lock.c_str(), &before), 0);
        }
        std::string unusable;
        std::optional<StoreLock> other;
        if (c.held) {
            other = TakeLock(store, unusable, 0ms);
            ASSERT_TRUE(other) << unusable;
            EXPECT_FALSE(AnotherProcessTakes(store, 50ms));
        }
        EXPECT_EQ(TakenWithoutPrivileges(store), c.held ? "held" : "taken");
        struct stat after {};
        ASSERT_EQ(::stat(lock.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0644u) << "written by its owner in a folder of its owner's";
        if (c.earlierVersions) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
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
        const std::string refusal = RefusedForWantOfWriting(lock);
        EXPECT_EQ(TakenWithoutPrivileges(store), refusal);
        EXPECT_EQ(brimlow::test::AnsweredWithoutPrivileges([&] { return UnusableLock(store); }), refusal);
        EXPECT_TRUE(AnotherProcessTakes(store, 0ms)) << "by the root user, who may write it; none held it";
        struct stat status {};
        ASSERT_EQ(::stat(lock.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
        EXPECT_EQ(status.st_uid, brimlow::test::kAnotherUser);
        EXPECT_EQ(folder.Read("Clipboard.lock"), "theirs");
    }
}

// A folder's group may write a lock file only where the file carries that group: made in a
// set-group-ID folder (the usual form of a folder a group shares) or by a member whose own group it
// is. Elsewhere the file carries its maker's group, which the folder's rights were never given to, so
// it is made and left without a group's right to write it, whatever the umask (002 here), even where
// its mode is never changed after it is made: another member of the folder's group may only read it,
// and is refused its lock. But a group never has less right than every user: where every user may
// write the folder, the lock file's group may write it too, whichever group it carries.
TEST(StoreLockOnNfs, AFolderGroupsRightGoesOnlyToALockFileOfThatGroup)
{
    constexpr gid_t kShared = 60100;
    const User member{60001, 60001, {kShared}};
    const User anotherMember{60002, 60002, {kShared}};
    const User memberOfItsOwnGroup{60001, kShared, {}};
    if (const std::string refusal = brimlow::test::WhyNotAs({member, anotherMember, memberOfItsOwnGroup});
        !refusal.empty()) {
        GTEST_SKIP() << refusal;
    }
    const char* const kModeChangesRefused = "mode changes cannot be refused here";
    const struct {
        const char* what;
        mode_t folder;
        gid_t folderGroup;
        User maker;
        bool modeChangesRefused; // the lock file keeps the mode it is made with
        mode_t lock;
        gid_t group;
        bool othersTake; // another member's take; refused otherwise
    } cases[] = {
        {"a set-group-ID folder", 02770, kShared, member, false, 0664, kShared, true},
        {"a folder of its maker's own group", 0770, kShared, memberOfItsOwnGroup, false, 0664, kShared, true},
        {"a folder that is not set-group-ID", 0770, kShared, member, false, 0644, 60001, false},
        {"the same, the lock file's mode never changed after", 0770, kShared, member, true, 0644, 60001, false},
        {"a folder every user writes, of another group", 0777, 0, memberOfItsOwnGroup, false, 0666, kShared, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const brimlow::test::TempFolder folder("brimlow-store-lock");
        const fs::path store = SharedFolder(folder, c.folderGroup, c.folder) / "Clipboard";
        const std::string made = AnsweredAs(c.maker, 002, [&] {
            return !c.modeChangesRefused || brimlow::test::RefuseModeChanges() ? TakenAtOnce(store)
                                                                                : kModeChangesRefused;
        });
        if (made == kModeChangesRefused) {
            GTEST_SKIP() << made;
        }
        EXPECT_EQ(made, "taken");
        const fs::path lock = store.native() + ".lock";
        struct stat status {};
        ASSERT_EQ(::stat(lock.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.lock);
        EXPECT_EQ(status.st_uid, c.maker.id);
        EXPECT_EQ(status.st_gid, c.group);
        EXPECT_EQ(AnsweredAs(anotherMember, 022, [&] { return TakenAtOnce(store); }),
                  c.othersTake ? "taken" : RefusedForWantOfWriting(lock));
    }
}

// A lock file this user owns that its owner may not write, as an earlier version made them, or whose
// group may write it less than others, as the last version made them in a folder every user writes,
// is given the mode a new one gets by its owner's run, even one that opens it for writing anyway (the
// root user, or a user mapped to root in a rootless container), so that the other users who may write
// the store may take its lock. A mode someone set by hand, the owner's write among it and its
// group's no less than others', stays; so does the mode of a file that holds anything, which no
// version made: another user who may write both folders may have moved any file of this user's to
// the lock file's name.
TEST(StoreLockOnNfs, AnEarlierVersionsLockFileIsGivenItsModeByItsOwnerWhoMayWriteItAnyway)
{
    const User anotherUser{brimlow::test::kAnotherUser, brimlow::test::kAnotherUser, {}};
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user opens for writing a file that its owner may not write";
    if (const std::string refusal = brimlow::test::WhyNotAs({anotherUser}); !refusal.empty()) {
        GTEST_SKIP() << refusal;
    }
    const struct {
        const char* what;
        mode_t before;
        mode_t after;
        bool othersTake; // another user's take; refused otherwise
        std::string held = ""; // what the file holds
    } cases[] = {
        {"an earlier version's lock file", 0444, 0666, true},
        {"the last version's lock file, its group writing less than others", 0646, 0666, true},
        {"a mode set by hand", 0644, 0644, false},
        {"a file of the user's that holds bytes, moved to the lock file's name", 0444, 0444, false, "root's own"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const brimlow::test::TempFolder folder("brimlow-store-lock");
        const fs::path shared = SharedFolder(folder, 0, 0777);
        const fs::path store = shared / "Clipboard";
        const fs::path lock = folder.Write("win32/Clipboard.lock", c.held);
        ASSERT_EQ(::chmod(lock.c_str(), c.before), 0);
        struct stat before {};
        ASSERT_EQ(::stat(lock.c_str(), &before), 0);
        EXPECT_EQ(brimlow::test::AnsweredByAChild([&] { return TakenAtOnce(store); }), "taken");
        struct stat after {};
        ASSERT_EQ(::stat(lock.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.after);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
        EXPECT_EQ(folder.Read(lock), c.held);
        EXPECT_EQ(AnsweredAs(anotherUser, 022, [&] { return TakenAtOnce(store); }),
                  c.othersTake ? "taken" : RefusedForWantOfWriting(lock));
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
            const bool taken = TakeLock(store, unusable, 0ms).has_value();
            return (taken ? "taken" : "refused") + ("; " + unusable) + "; " + UnusableLock(store);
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
                         brimlow::test::TestNameOf);

// The namespace tests, run again as a container's root.
class StoreLockOnNfsAsAContainersRoot : public ::testing::TestWithParam<brimlow::test::ContainerShape> {};

TEST_P(StoreLockOnNfsAsAContainersRoot, TheTestsOfItsRightsPassOrSkipSayingWhy)
{
    brimlow::test::ExpectPassingAsAContainersRoot(
        GetParam(), brimlow::test::NamespaceTestsIn(GetParam(), "StoreLockOnNfs.ThroughAMountThatIsReadOnlyTheLockIsGivenAtOnce",
                                                    "Makers/StoreLockOnNfsWhereNamespacesAreRestricted.TheReadOnlyMountsTestSkipsOnlyWhereTheMapIsRefused"));
}

INSTANTIATE_TEST_SUITE_P(Shapes, StoreLockOnNfsAsAContainersRoot, brimlow::test::ContainerShapes(),
                         brimlow::test::TestNameOfShape);

} // namespace
