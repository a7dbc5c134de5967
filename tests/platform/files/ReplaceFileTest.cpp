// A store written by the stand-ins is on the disk before it takes the store's name: a crash then
// leaves the old store or the new, never an empty or a partial one. The test executable interposes
// fsync and the renames to record which file each meets (support/DiskCalls.h).

#include "StandInFiles/PlainFile.h"
#include "StandInFiles/ReplaceFile.h"

#include "support/DiskCalls.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

standin::StoreFolder Reached(const fs::path& folder)
{
    return standin::StoreFolder::Reach(folder, standin::MissingFolders::Fail);
}

// The file moved over the store is flushed to the disk before the move: its path flushed, whatever
// the partial file's name, is the one renamed over the store.
TEST(ReplaceFile, ThePartialFileIsOnTheDiskBeforeItIsMovedOverTheStore)
{
    const brimlow::test::TempFolder folder("brimlow-replace-file");
    const fs::path store = fs::canonical(folder.Path()) / "store.json";
    folder.Write("store.json", "old");
    const standin::StoreFolder held = Reached(folder.Path());
    ASSERT_TRUE(held) << held.Reason();
    const brimlow::test::RecordedDiskCalls calls;
    const std::error_code error = standin::ReplaceFile(held.Held(), "store.json", "new");
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(folder.Read("store.json"), "new");
    EXPECT_TRUE(calls.FlushedBeforeMovedOver(store));
}

// Everything is made, moved and removed in the folder held, whatever its name leads to since: a
// folder swapped for a link after it was reached (as another user of a shared root may swap it)
// leads nothing elsewhere, whether the store is stored or cannot be and is emptied. A link at the
// store's own name is replaced, never written through.
TEST(ReplaceFile, AFolderSwappedForALinkAfterItIsReachedLeadsNothingElsewhere)
{
    const brimlow::test::TempFolder folder("brimlow-replace-file");
    fs::create_directory(folder / "store");
    fs::create_directory(folder / "elsewhere");
    const fs::path victim = folder.Write("elsewhere/Clipboard", "victim's");
    fs::create_symlink(victim, folder / "store" / "Linked");
    const standin::StoreFolder held = Reached(folder / "store");
    ASSERT_TRUE(held) << held.Reason();
    fs::rename(folder / "store", folder / "moved");
    fs::create_symlink(folder / "elsewhere", folder / "store");

    EXPECT_FALSE(standin::ReplaceFile(held.Held(), "Clipboard", "new"));
    EXPECT_FALSE(standin::ReplaceFile(held.Held(), "Linked", "new"));
    fs::create_directory(folder / "moved" / "Folder");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(standin::ReplaceFileOrEmpty(held, "Folder", "new", "the store"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "the store " + (folder / "store" / "Folder").string() + " cannot be written: Is a directory\n");

    EXPECT_EQ(folder.Read("moved/Clipboard"), "new");
    EXPECT_EQ(folder.Read("moved/Linked"), "new");
    EXPECT_FALSE(fs::is_symlink(folder / "moved" / "Linked"));
    EXPECT_EQ(folder.Read("elsewhere/Clipboard"), "victim's");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "elsewhere"), {}), 1) << "nothing made there";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "moved"), {}), 3) << "nothing left beside the stores";
}

// What a store may hold is written, and read back (StandInFiles/PlainFile.h); a byte more is refused
// before anything is made, the store kept as it was, and the clipboard's store emptied with a line
// naming the bound.
TEST(ReplaceFile, NoMoreIsWrittenThanAStoreMayHold)
{
    const brimlow::test::TempFolder folder("brimlow-replace-file");
    folder.Write("store.json", "old");
    const standin::StoreFolder held = Reached(folder.Path());
    ASSERT_TRUE(held) << held.Reason();
    const std::string most(standin::kLargestStore, 'x');
    EXPECT_FALSE(standin::ReplaceFile(held.Held(), "store.json", most));
    EXPECT_EQ(folder.Read("store.json"), most);

    folder.Write("store.json", "old");
    const std::error_code refused = standin::ReplaceFile(held.Held(), "store.json", most + "x");
    EXPECT_EQ(refused, standin::StoreSize::TooLargeToWrite);
    EXPECT_EQ(folder.Read("store.json"), "old");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(standin::ReplaceFileOrEmpty(held, "store.json", most + "x", "the store"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "the store " + (folder / "store.json").string() +
                  " cannot be written: it would be larger than the 16 MiB a store may hold\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{}) << "emptied, nothing left beside it";
}

} // namespace
