// A store written by the stand-ins is on the disk before it takes the store's name: a crash then
// leaves the old store or the new, never an empty or a partial one. The test executable interposes
// fsync and rename to record which file each meets, by its path at that moment.

#include "StandInFiles/ReplaceFile.h"

#include "support/NextFunction.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Call {
    std::string name; // "fsync" or "rename"
    std::string path; // the file flushed, or the one moved
    std::string to;   // where it was moved
};

bool gRecording = false;
std::vector<Call> gCalls;

// The path of an open file, as the system names it now.
std::string PathOf(int file)
{
    char path[4096];
    const ssize_t size = ::readlink(("/proc/self/fd/" + std::to_string(file)).c_str(), path, sizeof(path));
    return size > 0 ? std::string(path, static_cast<size_t>(size)) : std::string();
}

} // namespace

extern "C" int fsync(int file)
{
    if (gRecording)
        gCalls.push_back({"fsync", PathOf(file), ""});
    return brimlow::test::NextFunction<int(int)>("fsync")(file);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    if (gRecording)
        gCalls.push_back({"rename", from, to});
    return brimlow::test::NextFunction<int(const char*, const char*)>("rename")(from, to);
}

namespace {

namespace fs = std::filesystem;

// The file moved over the store is flushed to the disk before the move: its path flushed, whatever
// the partial file's name, is the one renamed over the store.
TEST(ReplaceFile, ThePartialFileIsOnTheDiskBeforeItIsMovedOverTheStore)
{
    const brimlow::test::TempFolder folder("brimlow-replace-file");
    const fs::path store = fs::canonical(folder.Path()) / "store.json";
    folder.Write("store.json", "old");
    gRecording = true;
    const std::error_code error = standin::ReplaceFile(store, "new");
    gRecording = false;
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(folder.Read("store.json"), "new");

    const auto moved = std::find_if(gCalls.begin(), gCalls.end(),
                                    [&](const Call& call) { return call.name == "rename" && call.to == store; });
    ASSERT_NE(moved, gCalls.end()) << "no file renamed over the store";
    EXPECT_NE(moved->path, store.string());
    EXPECT_NE(std::find_if(gCalls.begin(), moved,
                           [&](const Call& call) { return call.name == "fsync" && call.path == moved->path; }),
              moved)
        << moved->path << " is not flushed before it is renamed";
    gCalls.clear();
}

} // namespace
