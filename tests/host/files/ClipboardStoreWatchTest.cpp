// Whether a copy of this process reached the clipboard file: one of this process's partial files
// moved over it while the watch lived, and nothing else.

#include "BrimlowHost/files/StandInStores.h"

#include <StandInFiles/PartialFiles.h>

#include "support/AnotherUsersFile.h"
#include "support/HostErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;
using brimlow::host::ClipboardStoreWatch;
using standin::PartialFileOwner;

// A partial file of `owner` for `target`, written.
fs::path PartialFile(const fs::path& target, const PartialFileOwner& owner)
{
    const fs::path partial =
        standin::PartialFileName(target, owner, 0xabcd, standin::MaxFileNameLength(target.parent_path()));
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    std::fputs("text", file);
    std::fclose(file);
    return partial;
}

TEST(ClipboardStoreWatch, OnlyThisProcesssOwnStoreOfTheFileCounts)
{
    const PartialFileOwner self = standin::ThisProcessAsOwner();
    const PartialFileOwner other{self.process + 1, self.space};
    const PartialFileOwner twin{self.process, ~self.space}; // of this id in another container
    const struct {
        const char* what;
        std::function<void(const fs::path& clipboard, const fs::path& otherClipboard)> store;
        bool stored;
    } cases[] = {
        {"its own partial file moved over it",
         [self](const fs::path& file, const fs::path&) { fs::rename(PartialFile(file, self), file); }, true},
        {"another process's",
         [other](const fs::path& file, const fs::path&) { fs::rename(PartialFile(file, other), file); }, false},
        {"another container's process of its id",
         [twin](const fs::path& file, const fs::path&) { fs::rename(PartialFile(file, twin), file); }, false},
        {"its own store of the other flavour's clipboard file",
         [self](const fs::path&, const fs::path& otherFile) { fs::rename(PartialFile(otherFile, self), otherFile); },
         false},
        {"its own partial file of another file moved over it",
         [self](const fs::path& file, const fs::path& otherFile) { fs::rename(PartialFile(otherFile, self), file); },
         false},
        {"a failed store: its partial file removed, the file emptied",
         [self](const fs::path& file, const fs::path&) {
             fs::remove(PartialFile(file, self));
             fs::remove(file);
         },
         false},
        {"the file written in place", [](const fs::path& file, const fs::path&) { std::fclose(std::fopen(file.c_str(), "wb")); },
         false},
        {"its own store, then another process's",
         [self, other](const fs::path& file, const fs::path&) {
             fs::rename(PartialFile(file, self), file);
             fs::rename(PartialFile(file, other), file);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const brimlow::test::TempFolder root("brimlow-clipboard-watch");
        const fs::path file = root / "clipboard.json";
        const fs::path otherFile = root / "Clipboard";
        fs::rename(PartialFile(file, self), file); // a store before the watch
        ClipboardStoreWatch watch(file);
        EXPECT_FALSE(watch.StoredHere());
        c.store(file, otherFile);
        EXPECT_EQ(watch.StoredHere(), c.stored);
        EXPECT_EQ(watch.StoredHere(), c.stored) << "asked again";
    }
}

// The folder is made for the watch, as the stand-in makes it for its first store.
TEST(ClipboardStoreWatch, TheFolderIsMadeWhenMissing)
{
    const brimlow::test::TempFolder root("brimlow-clipboard-watch");
    const fs::path file = root / "Pasteboards" / "clipboard.json";
    ClipboardStoreWatch watch(file);
    fs::rename(PartialFile(file, standin::ThisProcessAsOwner()), file);
    EXPECT_TRUE(watch.StoredHere());
}

TEST(ClipboardStoreWatch, AFolderThatCannotBeMadeTakesNoCopy)
{
    ClipboardStoreWatch watch("/proc/self/no such folder/Clipboard");
    EXPECT_FALSE(watch.StoredHere());
}

// The folder is reached as the stand-in reaches it, under the rule for links, and held: a folder a
// link of another user's leads to is never watched, nor one swapped in for the folder after the watch
// began, where the stand-in stores nothing. A store of this process there is not this copy's.
TEST(ClipboardStoreWatch, OnlyTheFolderTheStandInReachesIsWatched)
{
    const brimlow::test::TempFolder root("brimlow-clipboard-watch");
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directory(elsewhere);
    const fs::path file = root / "Pasteboards" / "clipboard.json";
    const auto storedElsewhere = [&](ClipboardStoreWatch& watch) {
        fs::rename(PartialFile(elsewhere / "clipboard.json", standin::ThisProcessAsOwner()),
                   elsewhere / "clipboard.json");
        return watch.StoredHere();
    };
    {
        ClipboardStoreWatch watch(file); // the folder made for it
        fs::rename(file.parent_path(), root / "moved");
        fs::create_symlink(elsewhere, file.parent_path());
        EXPECT_FALSE(storedElsewhere(watch)) << "a folder swapped in after the watch began";
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user plants links of other users (lchown)";
    fs::remove(elsewhere / "clipboard.json");
    ASSERT_EQ(::lchown(file.parent_path().c_str(), brimlow::test::kAnotherUser, brimlow::test::kAnotherUser), 0);
    ClipboardStoreWatch watch(file);
    EXPECT_FALSE(storedElsewhere(watch)) << "a folder a link of another user's leads to";
}

// The system keeps at most fs.inotify.max_queued_events changes of a folder unread and drops the
// rest: this process's store among those dropped cannot be told from no store.
TEST(ClipboardStoreWatch, AFolderThatChangedMoreOftenThanTheSystemKeepsCannotTell)
{
    long kept = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> kept;
    ASSERT_GT(kept, 0);
    if (kept > (1 << 20))
        GTEST_SKIP() << "fs.inotify.max_queued_events is " << kept << ": overflowing it would take too long";
    const brimlow::test::TempFolder root("brimlow-clipboard-watch");
    const fs::path file = root / "clipboard.json";
    ClipboardStoreWatch watch(file);
    fs::path from = root.Write("a", "text");
    fs::path to = root / "b";
    for (long renames = 0; renames <= kept / 2; ++renames) { // two changes each: moved from, moved to
        fs::rename(from, to);
        std::swap(from, to);
    }
    fs::rename(PartialFile(file, standin::ThisProcessAsOwner()), file);
    EXPECT_EQ(brimlow::test::HostErrorText([&] { watch.StoredHere(); }),
              "cannot tell whether the copy was stored in " + file.string() + ": its folder changed too often")
        << "an answer, though the system dropped changes of the folder";
}

} // namespace
