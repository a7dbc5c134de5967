// The lock that processes sharing a stand-in's store take around one step of it.

#include <StandInFiles/StoreLock.h>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using standin::StoreLock;
using namespace std::chrono_literals;

// Whether a child process, started while the caller holds what it holds, could take the lock of
// `store` within `wait`.
bool AnotherProcessTakes(const fs::path& store, std::chrono::milliseconds wait)
{
    brimlow::test::ChildProcess child([&] {
        std::string unusable;
        return StoreLock::Take(store, unusable, wait).has_value();
    });
    child.Go();
    return child.Wait();
}

// What a child process without the root user's privileges over files finds as it takes the lock of
// `store` without waiting: "taken", "held", or why its lock file cannot be used.
std::string TakenWithoutPrivileges(const fs::path& store)
{
    int answer[2];
    if (::pipe(answer) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[2] = {};
        std::string unusable = "privileges kept";
        if (::syscall(SYS_capset, &header, none) == 0) {
            const bool taken = StoreLock::Take(store, unusable, 0ms).has_value();
            if (unusable.empty())
                unusable = taken ? "taken" : "held";
        }
        const bool written = ::write(answer[1], unusable.data(), unusable.size()) == ssize_t(unusable.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(answer[1]);
    std::string found;
    char bytes[512];
    for (ssize_t count; (count = ::read(answer[0], bytes, sizeof(bytes))) > 0;)
        found.append(bytes, static_cast<size_t>(count));
    ::close(answer[0]);
    ::waitpid(child, nullptr, 0);
    return found;
}

// One holder at a time, among processes and within one; the lock goes with its holder.
TEST(StoreLock, OneHolderAtATime)
{
    const brimlow::test::TempFolder folder("brimlow-store-lock");
    const fs::path store = folder / "folder made for it" / "Clipboard";
    {
        std::string unusable;
        const std::optional<StoreLock> held = StoreLock::Take(store, unusable, 0ms);
        ASSERT_TRUE(held);
        EXPECT_FALSE(AnotherProcessTakes(store, 50ms));
        EXPECT_FALSE(StoreLock::Take(store, unusable, 50ms)) << "a second holder in this process";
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
    const std::optional<StoreLock> held = StoreLock::Take(store, unusable, 0ms);
    EXPECT_TRUE(held);
    EXPECT_EQ(unusable, "");
    EXPECT_TRUE(AnotherProcessTakes(store, 0ms));

    const brimlow::test::TempFolder folder("brimlow-store-lock");
    fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(TakenWithoutPrivileges(folder / "Clipboard"), "taken") << "a folder closed to writing";
    EXPECT_FALSE(fs::exists(folder / "Clipboard.lock"));
}

// The lock file is made for every user who may write the store to take its lock, whatever the
// umask of the process that made it: it is read by all, and taken through a descriptor opened for
// reading.
TEST(StoreLock, TheLockFileIsMadeForEveryUserToTake)
{
    const brimlow::test::TempFolder folder("brimlow-store-lock");
    const fs::path store = folder / "Clipboard";
    const mode_t umask = ::umask(077);
    std::string unusable;
    const bool taken = StoreLock::Take(store, unusable, 0ms).has_value();
    ::umask(umask);
    ASSERT_TRUE(taken) << unusable;
    struct stat status {};
    ASSERT_EQ(::stat((store.native() + ".lock").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);
    EXPECT_EQ(TakenWithoutPrivileges(store), "taken");
}

// Anything but a plain file that this process may open in the lock file's place refuses the lock at
// once, saying why in a line that names the lock file: a store taken without its lock could be
// changed by two processes at once.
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
        std::string unusable;
        const std::optional<StoreLock> other = StoreLock::Take(folder / "Other", unusable, 0ms); // held
        EXPECT_EQ(TakenWithoutPrivileges(store), "lock file " + lock.string() + " cannot be used: " + c.reason);
        EXPECT_FALSE(fs::exists(store));
    }
}

} // namespace
