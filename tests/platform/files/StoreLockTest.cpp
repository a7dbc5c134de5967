// The lock that processes sharing a stand-in's store take around one step of it.

#include <StandInFiles/StoreLock.h>

#include "platform/files/LockTakers.h"
#include "support/AnotherUsersFile.h"
#include "support/NextFunction.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

// What the test does once an existing lock file ("*.lock") has been opened, before anything else is
// done with it: once.
std::function<void()> gAtLockFileOpened;

} // namespace

// The test executable's own openat, in front of the C library's.
extern "C" [[gnu::visibility("default")]] int openat(int folder, const char* name, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    const int file = brimlow::test::NextFunction<int(int, const char*, int, ...)>("openat")(folder, name, flags, mode);
    if (file >= 0 && (flags & O_CREAT) == 0 && gAtLockFileOpened && std::string_view(name).ends_with(".lock"))
        std::exchange(gAtLockFileOpened, nullptr)();
    return file;
}

namespace {

namespace fs = std::filesystem;
using brimlow::test::AnotherProcessTakes;
using brimlow::test::TakenWithoutPrivileges;
using brimlow::test::TakeLock;
using brimlow::test::UnusableLock;
using standin::StoreLock;
using namespace std::chrono_literals;

// One holder at a time, among processes and within one; the lock goes with its holder.
TEST(StoreLock, OneHolderAtATime)
{
    const brimlow::test::TempFolder folder("brimlow-store-lock");
    const fs::path store = folder / "folder made for it" / "Clipboard";
    {
        std::string unusable;
        const std::optional<StoreLock> held = TakeLock(store, unusable, 0ms);
        ASSERT_TRUE(held);
        EXPECT_FALSE(AnotherProcessTakes(store, 50ms));
        EXPECT_FALSE(TakeLock(store, unusable, 50ms)) << "a second holder in this process";
        EXPECT_EQ(unusable, "");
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
    std::string unusable;
    const std::optional<StoreLock> held = TakeLock(store, unusable, 0ms);
    EXPECT_TRUE(held);
    EXPECT_EQ(unusable, "");
    EXPECT_TRUE(AnotherProcessTakes(store, 0ms));

    const brimlow::test::TempFolder folder("brimlow-store-lock");
    fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(TakenWithoutPrivileges(folder / "Clipboard"), "taken") << "a folder closed to writing";
    EXPECT_FALSE(fs::exists(folder / "Clipboard.lock"));
}

// The lock file is made for every user who may write the store to take its lock, whatever the umask
// of the process that made it: read by all, written by its owner, and by the folder's group or others
// where they may write the folder (they open it for writing where they may), its group wherever
// others may (a group never has less right than every user), never wider.
TEST(StoreLock, TheLockFileIsMadeForEveryUserToTake)
{
    const struct {
        const char* what;
        mode_t folder;
        mode_t lock;
    } cases[] = {
        {"a folder of its owner's", 0700, 0644},
        {"a folder its group reads", 0750, 0644},
        {"a folder its group writes", 0770, 0664},
        {"a folder others write, not its group", 0703, 0666},
        {"a folder every user writes, kept by its sticky bit", 01777, 0666},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const brimlow::test::TempFolder folder("brimlow-store-lock");
        const fs::path shared = folder / "shared";
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), c.folder), 0);
        const fs::path store = shared / "Clipboard";
        const mode_t umask = ::umask(077);
        std::string unusable;
        const bool taken = TakeLock(store, unusable, 0ms).has_value();
        ::umask(umask);
        ASSERT_TRUE(taken) << unusable;
        struct stat status {};
        ASSERT_EQ(::stat((store.native() + ".lock").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.lock);
        EXPECT_EQ(TakenWithoutPrivileges(store), "taken");
    }
}

// A lock file of another user that this process may not write is locked through a descriptor opened
// for reading, as it is: never written, nor given another mode, even by a process that may change the
// mode of any file (CAP_FOWNER).
TEST(StoreLock, AnotherUsersLockFileIsLockedAsItIs)
{
    const brimlow::test::TempFolder folder("brimlow-store-lock");
    const fs::path store = folder / "Clipboard";
    const fs::path lock = folder.Write("Clipboard.lock", "theirs");
    if (!brimlow::test::GiveToAnotherUser(lock, 0444))
        GTEST_SKIP() << "only the root user gives a file to another user (chown)";
    EXPECT_EQ(TakenWithoutPrivileges(store, {CAP_FOWNER}), "taken");
    {
        std::string unusable;
        const std::optional<StoreLock> held = TakeLock(store, unusable, 0ms);
        ASSERT_TRUE(held) << unusable;
        EXPECT_EQ(TakenWithoutPrivileges(store, {CAP_FOWNER}), "held");
    }
    struct stat status {};
    ASSERT_EQ(::stat(lock.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);
    EXPECT_EQ(status.st_uid, brimlow::test::kAnotherUser);
    EXPECT_EQ(folder.Read("Clipboard.lock"), "theirs");
}

// Anything but a plain file that this process may open in the lock file's place refuses the lock at
// once, saying why in a line that names the lock file, and is left as it is: a store taken without its
// lock could be changed by two processes at once. So does a file with other names, which may be any
// file of this user's that another user linked there (where the system lets any user link any file),
// and is never given a mode, as a lock file of this user's that its owner may not write would be.
TEST(StoreLock, ALockFileThatCannotBeUsedRefusesTheLock)
{
    const struct {
        const char* what;
        std::function<void(const fs::path& lock)> make;
        std::string reason;
    } cases[] = {
        {"a folder", [](const fs::path& lock) { fs::create_directory(lock); }, "Is a directory"},
        {"a pipe", [](const fs::path& lock) { ::mkfifo(lock.c_str(), 0666); }, "not a regular file"},
        {"a symbolic link to a lock file",
         [](const fs::path& lock) { fs::create_symlink(lock.parent_path() / "Other.lock", lock); }, "a symbolic link"},
        {"a second name of a file of this user's that its owner may not write",
         [](const fs::path& lock) {
             ::close(::open((lock.parent_path() / "victim").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0440));
             fs::create_hard_link(lock.parent_path() / "victim", lock);
         },
         "it has other names"},
        {"a file this process may not open",
         [](const fs::path& lock) {
             ::close(::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0));
             fs::permissions(lock, fs::perms::none);
         },
         "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const brimlow::test::TempFolder folder("brimlow-store-lock");
        const fs::path store = folder / "Clipboard";
        const fs::path lock = store.native() + ".lock";
        c.make(lock);
        struct stat before {};
        ASSERT_EQ(::lstat(lock.c_str(), &before), 0);
        std::string unusable;
        const std::optional<StoreLock> other = TakeLock(folder / "Other", unusable, 0ms); // held
        EXPECT_EQ(TakenWithoutPrivileges(store), "lock file " + lock.string() + " cannot be used: " + c.reason);
        EXPECT_FALSE(fs::exists(store));
        struct stat after {};
        ASSERT_EQ(::lstat(lock.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

// Another user who may write the folder links a file of this user's at the lock file's name, and
// removes the link again once the run has opened it, before the run counts its names (here, at the
// very moment of the open): the file, which then has one name again, elsewhere, is neither given the
// lock file's mode nor locked in its stead; the run takes the lock through the lock file that is then
// at the name, a new one where there is none, or one the last version made, which is given its mode.
TEST(StoreLock, AFileLinkedAtTheLockFilesNameOnlyWhileItIsOpenedIsNeverTakenForIt)
{
    const struct {
        const char* what;
        bool earlierLockFile; // put at the name as the link is removed
        mode_t lockMode;      // of the lock file found at the name after
    } cases[] = {
        {"the link removed", false, 0644},
        {"the link replaced by an earlier version's lock file", true, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const brimlow::test::TempFolder folder("brimlow-store-lock");
        const fs::path store = folder / "Clipboard";
        const fs::path lock = folder / "Clipboard.lock";
        // A file of this user's that its owner may not write, as an earlier version made lock files.
        const fs::path victim = folder.Write("victim", "");
        ASSERT_EQ(::chmod(victim.c_str(), 0400), 0);
        ASSERT_EQ(::link(victim.c_str(), lock.c_str()), 0);
        gAtLockFileOpened = [&] {
            ASSERT_EQ(::unlink(lock.c_str()), 0);
            if (c.earlierLockFile) {
                folder.Write("Clipboard.lock", "");
                ASSERT_EQ(::chmod(lock.c_str(), 0444), 0);
            }
        };
        const mode_t umask = ::umask(022);
        std::string unusable;
        const std::optional<StoreLock> held = TakeLock(store, unusable, 0ms);
        ::umask(umask);
        EXPECT_FALSE(gAtLockFileOpened) << "the lock file was not opened";
        gAtLockFileOpened = nullptr;
        ASSERT_TRUE(held) << unusable;
        EXPECT_FALSE(AnotherProcessTakes(store, 0ms)) << "the lock is the lock file's";
        struct stat status {};
        ASSERT_EQ(::stat(victim.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0400u) << "the file linked there";
        EXPECT_EQ(status.st_nlink, 1u);
        ASSERT_EQ(::stat(lock.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.lockMode);
    }
}

} // namespace
