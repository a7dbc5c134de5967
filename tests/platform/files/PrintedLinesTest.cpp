// What the stand-ins and the host print: text escaped for a terminal, and folders held by a
// descriptor named by the paths the user knows.

#include <StandInFiles/PrintedLines.h>

#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using brimlow::test::ScopedEnvironment;
using brimlow::test::TempFolder;

// A folder or a file held by a descriptor, and its path of procfs.
class Held {
public:
    explicit Held(const fs::path& path) : mDescriptor(::open(path.c_str(), O_PATH | O_CLOEXEC)) {}
    ~Held() { ::close(mDescriptor); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    std::string Path() const { return "/proc/self/fd/" + std::to_string(mDescriptor); }

private:
    int mDescriptor;
};

// The stand-ins' roots in a folder of the test: the Windows stand-in's named through a link of the
// user's own ("named" to "real"), as a user may name it, and the macOS stand-in's within it.
class Roots : public ::testing::Test {
protected:
    Roots()
    {
        fs::create_directories(mFolder / "real" / "win32" / "AppData" / "Roaming");
        fs::create_directories(mFolder / "real" / "win32" / "macos");
        fs::create_directories(mFolder / "elsewhere");
        fs::create_symlink(mFolder / "real", mFolder / "named");
    }

    TempFolder mFolder{"brimlow-lines"};
    const std::string mNamed = (mFolder / "named" / "win32").string();
    ScopedEnvironment mWin32{"BRIMLOW_WIN32_ROOT", mNamed.c_str()};
    ScopedEnvironment mFoundation{"BRIMLOW_FOUNDATION_ROOT", (mNamed + "/macos").c_str()};
};

// A held folder under a stand-in's root is named by that root as its variable names it, and the
// folders below it, what follows the number kept (a path cut short too); under both roots, by the
// nearer one; any other folder by where the system finds it; a number that holds no folder, or
// none at all, is left as it is.
TEST_F(Roots, AHeldFolderIsNamedByThePathTheUserKnows)
{
    const Held roaming(mFolder / "real" / "win32" / "AppData" / "Roaming");
    const Held root(mFolder / "named" / "win32");
    const Held macos(mFolder / "real" / "win32" / "macos");
    const Held elsewhere(mFolder / "named" / ".." / "elsewhere");
    const fs::path file = mFolder.Write("file.txt", "");
    const Held held(file);
    const std::string real = fs::canonical(mFolder.Path()).string();
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"Failed to open file for reading: " + roaming.Path() + "/vantorel/Plugins/BrimlowAE/x.json",
         "Failed to open file for reading: " + mNamed + "/AppData/Roaming/vantorel/Plugins/BrimlowAE/x.json"},
        {"cut: " + roaming.Path() + "/vant", "cut: " + mNamed + "/AppData/Roaming/vant"},
        {root.Path() + ", " + root.Path() + "/", mNamed + ", " + mNamed + "/"},
        {macos.Path() + "/Pasteboards", mNamed + "/macos/Pasteboards"},
        {elsewhere.Path() + "/a.png", real + "/elsewhere/a.png"},
        {held.Path() + "/x", held.Path() + "/x"},
        {"/proc/self/fd/999999/x /proc/self/fd/ /proc/self/fdx", "/proc/self/fd/999999/x /proc/self/fd/ /proc/self/fdx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(standin::WithKnownPaths(c.text), c.shown) << c.text;
}

// Where text comes in pieces, a held folder's path whose end may still come is held back: the start
// of "/proc/self/fd/", or all of it and its number's digits up to the end.
TEST(PrintedLines, AHeldFoldersPathThatMayGoOnIsHeldBack)
{
    const struct {
        std::string text;
        size_t held; // where what is held back starts
    } cases[] = {
        {"plain", 5},
        {"", 0},
        {"a /proc/se", 2},
        {"a /", 2},
        {"a /proc/self/fd/", 2},
        {"a /proc/self/fd/12", 2},
        {"a /proc/self/fd/12/", 18}, // the number ends; a slash may start another
        {"a /proc/self/fd/12 b", 20},
        {"/proc/self/fd/1 /proc/self/f", 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(standin::UnfinishedHeldPath(c.text), c.held) << c.text;
}

// A stand-in's line reaches the standard error in one piece, its control characters and stray bytes
// escaped as the host escapes them, line breaks too, nothing cut, and a held folder named as the
// user knows it.
TEST_F(Roots, AStandInsLineIsEscapedAndNamesHeldFoldersAsTheUserKnowsThem)
{
    const Held roaming(mFolder / "real" / "win32" / "AppData" / "Roaming");
    const std::string name = "x\x1b]0;owned\x07\x1b[2J\n\xff.json";
    ::testing::internal::CaptureStderr();
    standin::PrintLine("Win32 stand-in: _wfopen refuses " + roaming.Path() + "/" + name + ": not a regular file");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Win32 stand-in: _wfopen refuses " + mNamed +
                  "/AppData/Roaming/x\\x1b]0;owned\\x07\\x1b[2J\\x0a\\xff.json: not a regular file\n");
    EXPECT_EQ(standin::EscapedText(std::string(300, 'a') + "\x9b", 299), std::string(299, 'a') + "...");
    EXPECT_EQ(standin::EscapedText("a\nb\x1b", std::string_view::npos, true), "a\nb\\x1b");
}

} // namespace
