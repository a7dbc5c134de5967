#include "plugin-base/Misc/ScopedStandInRoot.h"
#include "support/NextFunction.h"

#include <shlobj.h>
#include <winreg.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <utf8.h>
#include <utility>

namespace {

// What the test does at the moment the stand-in makes its first link in a fonts folder, once.
std::function<void()> gAtFirstLink;

void AtLink()
{
    if (gAtFirstLink)
        std::exchange(gAtFirstLink, nullptr)();
}

} // namespace

extern "C" [[gnu::visibility("default")]] int symlinkat(const char* target, int folder, const char* name) noexcept
{
    AtLink();
    return brimlow::test::NextFunction<int(const char*, int, const char*)>("symlinkat")(target, folder, name);
}

extern "C" [[gnu::visibility("default")]] int symlink(const char* target, const char* name) noexcept
{
    AtLink();
    return brimlow::test::NextFunction<int(const char*, const char*)>("symlink")(target, name);
}

namespace {

namespace fs = std::filesystem;

std::string Utf8(const WCHAR* text)
{
    return utf8::utf32to8(std::u32string(text, text + std::wcslen(text)));
}

fs::path FontsFolder()
{
    WCHAR folder[MAX_PATH] = {};
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, folder), S_OK);
    return Utf8(folder);
}

// True when FreeType reads the file's first face and finds it monospaced.
bool IsMonospacedFace(const fs::path& file)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    const bool opened = FT_New_Face(library, file.c_str(), 0, &face) == 0;
    const bool fixed = opened && FT_IS_FIXED_WIDTH(face);
    FT_Done_FreeType(library);
    EXPECT_TRUE(opened) << file;
    return fixed;
}

// Every file that the registry's fonts key names lies in the fonts folder; Courier New is a
// monospaced face, Arial is not.
TEST(FontsFolder, HoldsEveryFontTheRegistryNames)
{
    ScopedStandInRoot root("BRIMLOW_WIN32_ROOT");
    const fs::path folder = FontsFolder();
    EXPECT_TRUE(fs::equivalent(folder, root.Path() / "Windows" / "Fonts")) << folder;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD count = 0;
    for (;; ++count) {
        WCHAR name[256], file[MAX_PATH];
        DWORD chars = 256, bytes = sizeof(file);
        if (RegEnumValueW(key, count, name, &chars, nullptr, nullptr, reinterpret_cast<LPBYTE>(file), &bytes) !=
            ERROR_SUCCESS)
            break;
        EXPECT_TRUE(fs::is_regular_file(folder / Utf8(file))) << Utf8(name);
    }
    RegCloseKey(key);
    EXPECT_GT(count, 3u);
    EXPECT_TRUE(IsMonospacedFace(folder / "cour.ttf"));
    EXPECT_FALSE(IsMonospacedFace(folder / "arial.ttf"));
}

// The folder is set right each time it is asked for: a stale link is replaced, a file of the
// user's is left alone.
TEST(FontsFolder, MendsStaleLinksAndKeepsOtherFiles)
{
    ScopedStandInRoot root("BRIMLOW_WIN32_ROOT");
    const fs::path folder = root.Path() / "Windows" / "Fonts";
    fs::create_directories(folder);
    fs::create_symlink(root.Path() / "gone.ttf", folder / "cour.ttf");
    std::ofstream(folder / "arial.ttf") << "mine";

    ASSERT_TRUE(fs::equivalent(FontsFolder(), folder));
    EXPECT_TRUE(fs::is_regular_file(folder / "cour.ttf"));
    EXPECT_TRUE(IsMonospacedFace(folder / "cour.ttf"));
    EXPECT_FALSE(fs::is_symlink(folder / "arial.ttf"));
    EXPECT_EQ(fs::file_size(folder / "arial.ttf"), 4u);
}

// The links are made in the folder the walk reached, held: another Windows folder swapped in for it
// meanwhile (here, as the first link is made) is never touched, nor are its fonts' links mended, and
// the folder given is the one that holds the links.
TEST(FontsFolder, ItsLinksAreMadeInTheFolderHeldWhateverItsNameLeadsToMeanwhile)
{
    ScopedStandInRoot root("BRIMLOW_WIN32_ROOT");
    fs::create_directories(root.Path() / "Windows" / "Fonts");
    const fs::path other = root.Path() / "other";
    fs::create_directories(other / "Fonts");
    fs::create_symlink(root.Path() / "gone.ttf", other / "Fonts" / "cour.ttf");
    gAtFirstLink = [&] {
        fs::rename(root.Path() / "Windows", root.Path() / "moved");
        fs::create_symlink(other, root.Path() / "Windows");
    };
    const fs::path folder = FontsFolder();
    EXPECT_FALSE(gAtFirstLink) << "no link made";
    EXPECT_TRUE(fs::equivalent(folder, root.Path() / "moved" / "Fonts")) << folder;
    EXPECT_TRUE(IsMonospacedFace(folder / "cour.ttf"));
    EXPECT_EQ(fs::read_symlink(other / "Fonts" / "cour.ttf"), root.Path() / "gone.ttf");
    EXPECT_EQ(std::distance(fs::directory_iterator(other / "Fonts"), {}), 1);
}

// A folder the stand-in cannot give, under a root longer than Windows' path limit or under a file,
// fails every call alike, and is said once a process on standard error, however often it is asked
// for (settings read and written, fonts looked up): one line for each folder.
TEST(FontsFolder, AFolderThatCannotBeGivenIsSaidOnce)
{
    const brimlow::test::TempFolder folder("brimlow-long-root");
    const std::string longRoot = (folder / std::string(200, 'r') / std::string(60, 's')).string();
    const std::string underAFile = (folder.Write("file", "not a folder") / "root").string();
    for (const std::string& root : {longRoot, underAFile}) {
        SCOPED_TRACE(root);
        setenv("BRIMLOW_WIN32_ROOT", root.c_str(), 1);
        ::testing::internal::CaptureStderr();
        for (int call = 0; call < 3; ++call)
            for (const int known : {CSIDL_APPDATA, CSIDL_FONTS}) {
                WCHAR path[MAX_PATH] = {};
                EXPECT_EQ(SHGetFolderPathW(nullptr, known, nullptr, SHGFP_TYPE_CURRENT, path), E_FAIL);
            }
        const std::string said = ::testing::internal::GetCapturedStderr();
        unsetenv("BRIMLOW_WIN32_ROOT");
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
        const std::string start = root == longRoot ? "the folder " : "cannot make the folder ";
        for (const char* known : {"/AppData/Roaming", "/Windows/Fonts"})
            EXPECT_NE(said.find("Win32 stand-in: SHGetFolderPathW: " + start + root + known), std::string::npos)
                << said;
    }
}

} // namespace
