// The folders the host watches for the stand-ins' partial files: the folder walked to, and those
// below it, each opened from the descriptor of the folder that holds it, within bounds another
// user's tree cannot pass. The test executable interposes the calls that look at a name and open one
// (support/NameSwaps.h), to swap a folder for a link at the moment the listing reaches below it.

#include "BrimlowHost/files/StandInStores.h"

#include "support/NameSwaps.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brimlow::host::FolderTree;
using brimlow::test::NameSwaps;

// The folders listed, below the top ("." for the top itself), sorted.
std::vector<std::string> Below(const fs::path& top, const std::vector<fs::path>& folders)
{
    std::vector<std::string> names;
    for (const fs::path& folder : folders)
        names.push_back(folder.lexically_relative(top).string());
    std::sort(names.begin(), names.end());
    return names;
}

// `depth` folders "d" in one another under `top`.
void MakeChain(const fs::path& top, int depth)
{
    fs::path folder = top;
    for (int level = 0; level < depth; ++level)
        folder /= "d";
    fs::create_directories(folder);
}

std::vector<std::string> Chain(int depth)
{
    std::vector<std::string> names = {"."};
    for (std::string name = "d"; names.size() <= static_cast<size_t>(depth); name += "/d")
        names.push_back(name);
    return names;
}

// In the test's folder (T): the top (T/top), and a victim tree that no listing of the top may
// reach (T/victim), holding a/b/c/secret. A folder reached is listed as it was reached, whatever
// its name, or a name above it, leads to since.
TEST(FolderTree, ListsTheFoldersBelowWithinItsBoundsAndNeverThroughALink)
{
    const struct {
        const char* what;
        std::function<void(const fs::path& folder)> make;
        std::string swappedAt; // the name at whose first look or open T/top/a is swapped for a link to the victim
        std::vector<std::string> listed;
    } cases[] = {
        {"the plug-ins' settings and others'",
         [](const fs::path& folder) {
             fs::create_directories(folder / "top" / "vantorel" / "Plugins" / "BrimlowAE");
             fs::create_directories(folder / "top" / "Other" / "x");
             std::ofstream(folder / "top" / "vantorel" / "Plugins" / "BrimlowAE" / "s.json") << "{}";
         },
         "",
         {".", "Other", "Other/x", "vantorel", "vantorel/Plugins", "vantorel/Plugins/BrimlowAE"}},
        {"a link to a folder, a pipe and a file",
         [](const fs::path& folder) {
             fs::create_directories(folder / "top" / "a");
             fs::create_directory_symlink(folder / "victim" / "a", folder / "top" / "link");
             ::mkfifo((folder / "top" / "pipe").c_str(), 0600);
             std::ofstream(folder / "top" / "file") << "{}";
         },
         "",
         {".", "a"}},
        {"a folder above swapped for a link as the listing reaches below it",
         [](const fs::path& folder) { fs::create_directories(folder / "top" / "a" / "b" / "c" / "mine"); }, "c",
         {".", "a", "a/b", "a/b/c", "a/b/c/mine"}},
        {"a folder swapped for a link once the listing has reached it",
         [](const fs::path& folder) { fs::create_directories(folder / "top" / "a" / "b" / "c" / "mine"); }, "a",
         {".", "a", "a/b", "a/b/c", "a/b/c/mine"}},
        {"a tree deeper than the bound",
         [](const fs::path& folder) { MakeChain(folder / "top", brimlow::host::kDeepestStandInFolder + 3); }, "",
         Chain(brimlow::host::kDeepestStandInFolder)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const brimlow::test::TempFolder folder("brimlow-folder-tree");
        fs::create_directories(folder / "victim" / "a" / "b" / "c" / "secret");
        c.make(folder.Path());
        bool swapped = false;
        const NameSwaps swaps(c.swappedAt.empty() ? "no such name" : c.swappedAt, [&](NameSwaps::Call, int) {
            if (std::exchange(swapped, true))
                return;
            fs::rename(folder / "top" / "a", folder / "moved");
            fs::create_directory_symlink(folder / "victim" / "a", folder / "top" / "a");
        });
        const std::vector<fs::path> folders = FolderTree(folder / "top");
        EXPECT_EQ(swapped, !c.swappedAt.empty());
        EXPECT_EQ(Below(folder / "top", folders), c.listed);
    }
}

// A folder holding more folders than the bound is listed up to the bound, the top among them.
TEST(FolderTree, ListsNoMoreFoldersThanTheBound)
{
    const brimlow::test::TempFolder folder("brimlow-folder-tree");
    for (size_t made = 0; made < brimlow::host::kMostStandInFolders + 10; ++made)
        fs::create_directories(folder / "top" / std::to_string(made / 100) / std::to_string(made));
    EXPECT_EQ(FolderTree(folder / "top").size(), brimlow::host::kMostStandInFolders);
}

} // namespace
