// A store written by the stand-ins is on the disk before it takes the store's name: a crash then
// leaves the old store or the new, never an empty or a partial one. The test executable interposes
// fsync and rename to record which file each meets (support/DiskCalls.h).

#include "StandInFiles/ReplaceFile.h"

#include "support/DiskCalls.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The file moved over the store is flushed to the disk before the move: its path flushed, whatever
// the partial file's name, is the one renamed over the store.
TEST(ReplaceFile, ThePartialFileIsOnTheDiskBeforeItIsMovedOverTheStore)
{
    const brimlow::test::TempFolder folder("brimlow-replace-file");
    const fs::path store = fs::canonical(folder.Path()) / "store.json";
    folder.Write("store.json", "old");
    const brimlow::test::RecordedDiskCalls calls;
    const std::error_code error = standin::ReplaceFile(store, "new");
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(folder.Read("store.json"), "new");
    EXPECT_TRUE(calls.FlushedBeforeMovedOver(store));
}

} // namespace
