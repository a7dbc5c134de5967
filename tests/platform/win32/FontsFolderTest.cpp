#include "platform/files/LockTakers.h"
#include "plugin-base/Misc/ScopedStandInRoot.h"
#include "support/AnotherUsersFile.h"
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
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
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

// A folder made before the run, below the folder that holds the stand-in's root.
struct MadeFolder {
    const char* path;
    uid_t owner;
    mode_t mode;
};

// The links in `shared` that lie in a folder that a user other than `runner` and root may write, or
// owns, named below it.
std::string LinksOthersMayMove(const fs::path& shared, uid_t runner)
{
    std::string found;
    for (const auto& entry : fs::recursive_directory_iterator(shared)) {
        struct stat folder {};
        if (!entry.is_symlink() || ::stat(entry.path().parent_path().c_str(), &folder) != 0)
            continue;
        if ((folder.st_uid != runner && folder.st_uid != 0) || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            found += " " + entry.path().lexically_relative(shared).string();
    }
    return found.empty() ? "" : ", links others may move:" + found;
}

// What the fonts' folder came to, asked for by this process: the folder given (below `shared`), its
// owner and mode, and whether a font is read through it; or the stand-in's line, with `shared`
// named "S", and whether the application-data folder is given still.
std::string FontsFolderGiven(const fs::path& shared)
{
    ::testing::internal::CaptureStderr();
    WCHAR given[MAX_PATH] = {};
    const HRESULT fonts = SHGetFolderPathW(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, given);
    WCHAR appData[MAX_PATH] = {};
    const bool appDataGiven = SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData) == S_OK;
    std::string said = ::testing::internal::GetCapturedStderr();
    for (size_t at; (at = said.find(shared.string())) != std::string::npos;)
        said.replace(at, shared.string().size(), "S");
    if (fonts != S_OK)
        return std::string("not given, application data ") + (appDataGiven ? "given" : "not given") + ": " + said;
    const fs::path folder = fs::canonical(Utf8(given));
    struct stat status {};
    ::stat(folder.c_str(), &status);
    std::ostringstream found;
    found << "given " << fs::relative(folder, shared).string() << ", uid " << status.st_uid << ", mode " << std::oct
          << (status.st_mode & 07777) << (fs::is_regular_file(folder / "cour.ttf") ? ", cour.ttf read" : "") << said;
    return found.str();
}

// The fonts' folder holds links that the stand-in makes, which a user who may write the folder could
// move to a name where the run writes (the kernel follows the run's own link there, to the font's
// file). So its links are made only in a folder of the running user's or root's that no other user
// may write, whoever made the folders above it and whatever the umask: "Windows/Fonts" where it is
// such a folder (made so where missing), else "Windows/Fonts.UID" of the running user's; where
// neither can be had the folder is not given, one line says why, and the application data are given
// as before.
TEST(FontsFolder, ItsLinksAreMadeOnlyInAFolderNoOtherUserMayWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user makes folders of other users (chown)";
    constexpr uid_t kNobody = brimlow::test::kAnotherUser;
    constexpr uid_t kSecond = brimlow::test::kAnotherUser - 1;
    if (const std::string why = brimlow::test::WhyNotAs({{kNobody, kNobody, {kNobody}}}); !why.empty())
        GTEST_SKIP() << why;
    const std::string origin = "; its root folder comes from BRIMLOW_WIN32_ROOT (BRIMLOW_WIN32_ROOT, else "
                               "BRIMLOW_STANDIN_ROOT, else HOME names it)\n";
    const struct {
        const char* what;
        mode_t shared; // the folder that holds the root, S (a group's, where set-group-ID)
        std::vector<MadeFolder> made;
        uid_t runner;
        mode_t umask;
        std::string found;
    } cases[] = {
        {"a new root in a folder every user writes", 0777, {}, 0, 022,
         "given win32/Windows/Fonts, uid 0, mode 755, cour.ttf read"},
        {"a new root made under umask 0", 0777, {}, 0, 0, "given win32/Windows/Fonts, uid 0, mode 755, cour.ttf read"},
        {"another user's root", 0777, {{"win32", kNobody, 0777}}, 0, 022,
         "given win32/Windows/Fonts, uid 0, mode 755, cour.ttf read"},
        {"another user's Windows folder, in a sticky folder", 01777,
         {{"win32", kNobody, 0777}, {"win32/Windows", kNobody, 0777}}, 0, 022,
         "given win32/Windows/Fonts, uid 0, mode 755, cour.ttf read"},
        {"another user's Fonts folder, in a sticky folder", 01777,
         {{"win32", kNobody, 0777}, {"win32/Windows", kNobody, 0777}, {"win32/Windows/Fonts", kNobody, 0777}}, 0, 022,
         "given win32/Windows/Fonts.0, uid 0, mode 755, cour.ttf read"},
        {"another user's Fonts folder, in a group's folder", 02770,
         {{"win32", kNobody, 02770}, {"win32/Windows", kNobody, 02770}, {"win32/Windows/Fonts", kNobody, 02770}}, 0,
         022, "given win32/Windows/Fonts.0, uid 0, mode 2755, cour.ttf read"},
        {"root's own Fonts folder, made every user's under umask 0", 0777,
         {{"win32", 0, 0777}, {"win32/Windows", 0, 0777}, {"win32/Windows/Fonts", 0, 0777}}, 0, 0,
         "given win32/Windows/Fonts.0, uid 0, mode 755, cour.ttf read"},
        {"another user's Fonts and Fonts.0 folders", 0777,
         {{"win32", kNobody, 0777},
          {"win32/Windows", kNobody, 0777},
          {"win32/Windows/Fonts", kNobody, 0777},
          {"win32/Windows/Fonts.0", kNobody, 0755}},
         0, 022,
         "not given, application data given: Win32 stand-in: SHGetFolderPathW: no folder to present the fonts in: "
         "S/win32/Windows/Fonts is a folder of another user, nobody (uid 65534), in which no link is made; "
         "S/win32/Windows/Fonts.0 is a folder of another user, nobody (uid 65534), in which no link is made" +
             origin},
        {"a user who is not root, in a new root made under umask 0", 0777, {}, kNobody, 0,
         "given win32/Windows/Fonts, uid 65534, mode 755, cour.ttf read"},
        {"a user who is not root, another user's Fonts folder", 0777,
         {{"win32", kSecond, 0777}, {"win32/Windows", kSecond, 0777}, {"win32/Windows/Fonts", kSecond, 0777}}, kNobody,
         022, "given win32/Windows/Fonts.65534, uid 65534, mode 755, cour.ttf read"},
        {"a user who is not root, its own Fonts folder that other users may write", 0777,
         {{"win32", kNobody, 0755}, {"win32/Windows", kNobody, 0755}, {"win32/Windows/Fonts", kNobody, 0775}}, kNobody,
         022, "given win32/Windows/Fonts.65534, uid 65534, mode 755, cour.ttf read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const brimlow::test::TempFolder top("brimlow-fonts-folder");
        ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
        const fs::path shared = top / "S";
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), 0, kNobody), 0); // the group's, where it is set-group-ID
        ASSERT_EQ(::chmod(shared.c_str(), c.shared), 0);
        for (const MadeFolder& made : c.made) {
            fs::create_directory(shared / made.path);
            ASSERT_EQ(::chown((shared / made.path).c_str(), made.owner, made.owner), 0) << made.path;
            ASSERT_EQ(::chmod((shared / made.path).c_str(), made.mode), 0) << made.path;
        }
        setenv("BRIMLOW_WIN32_ROOT", (shared / "win32").c_str(), 1);
        const std::string found = brimlow::test::AnsweredAs({c.runner, c.runner, {c.runner, kNobody}}, c.umask,
                                                            [&] { return FontsFolderGiven(shared); });
        unsetenv("BRIMLOW_WIN32_ROOT");
        EXPECT_EQ(found + LinksOthersMayMove(shared, c.runner), c.found);
    }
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
