// The folders and files under the stand-in's root, where another user of a shared root plants links,
// hard links and pipes, or swaps a folder for a link while a run works: no store leads the run to the
// victim they mean it to touch. A link of another user's, and a second name that another user may have
// made (of a link, or of a store's file), are refused in one line that names it and why; the user's own
// links, and root's, are followed.

#include "ClipboardText.h"
#include "platform/files/PlantedEntries.h"

#include <shlobj.h>
#include <stdio.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brimlow::test::Planted;
using brimlow::test::PlantedPlace;
using brimlow::test::Scene;

const fs::path kSettings = fs::path("AppData") / "Roaming" / "vantorel" / "Plugins" / "BrimlowAE";

std::string Utf8(const WCHAR* text)
{
    std::string narrow;
    for (; *text != L'\0'; ++text)
        narrow += static_cast<char>(*text); // the paths given here are ASCII
    return narrow;
}

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// A known folder's path as the stand-in gives it; none where it is not given.
std::optional<fs::path> KnownFolder(int folder)
{
    WCHAR path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return std::nullopt;
    return Utf8(path);
}

std::string Said(const std::optional<std::string>& text)
{
    return text ? "\"" + *text + "\"" : "refused";
}

// A paste, then a copy through the clipboard, its folder swapped while the copy has it open: what
// each came to, and where the copy was stored.
std::string ClipboardFolder(const Scene& scene)
{
    const std::string pasted = Said(brimlow::test::PastedText());
    const BOOL copied = brimlow::test::Copy("copied", [&] { scene.Swap(); });
    return "paste " + pasted + ", copy " + (copied ? "stored" : "refused") + ", stored " + scene.Holding("Clipboard");
}

// A paste, then a copy through the clipboard.
std::string ClipboardFile(const Scene&)
{
    const std::string pasted = Said(brimlow::test::PastedText());
    return "paste " + pasted + ", copy " + (brimlow::test::Copy("copied") ? "stored" : "refused");
}

// The fonts folder given, and a font read through it once its name leads elsewhere.
std::string FontsFolder(const Scene& scene)
{
    const std::optional<fs::path> fonts = KnownFolder(CSIDL_FONTS);
    if (!fonts)
        return "fonts not given";
    scene.Swap();
    return std::string("fonts given, ") + (fs::is_regular_file(*fonts / "cour.ttf") ? "cour.ttf read" : "no cour.ttf") +
           ", links " + scene.Holding("Fonts/cour.ttf");
}

// The application-data folder given, and a file written through it once its name leads elsewhere.
std::string AppDataFolder(const Scene& scene)
{
    const std::optional<fs::path> appData = KnownFolder(CSIDL_APPDATA);
    if (!appData)
        return "application data not given";
    scene.Swap();
    std::ofstream(*appData / "s.json") << "{}";
    return "application data given, written " + scene.Holding("Roaming/s.json");
}

// A settings file read as the plug-in reads it: through the application-data folder given, in text
// mode.
std::string SettingsFile(const Scene&)
{
    const std::optional<fs::path> appData = KnownFolder(CSIDL_APPDATA);
    if (!appData)
        return "application data not given";
    const fs::path file = *appData / "vantorel" / "Plugins" / "BrimlowAE" / "s.json";
    FILE* stream = _wfopen(Wide(file.string()).c_str(), L"r");
    if (stream == nullptr)
        return std::string("open refused: ") + strerrorname_np(errno);
    char text[64] = {};
    const size_t read = std::fread(text, 1, sizeof(text) - 1, stream);
    std::fclose(stream);
    return "read \"" + std::string(text, read) + "\"";
}

const PlantedPlace kRoot{"the root", "", true, ClipboardFolder, ""};
const PlantedPlace kWindows{"Windows", "Windows", true, FontsFolder, ""};
const PlantedPlace kAppData{"AppData", "AppData", true, AppDataFolder, ""};
const PlantedPlace kSettingsFile{"a settings file", kSettings / "s.json", false, SettingsFile, "aside"};
const PlantedPlace kClipboardFile{"the clipboard file", "Clipboard", false, ClipboardFile,
                                  std::string("\1\0\0\0\5\0\0\0\0\0\0\0aside", 17)};
const PlantedPlace kLockFile{"the lock file", "Clipboard.lock", false, ClipboardFile, ""};

const std::string kNotFollowed = " is a symbolic link of another user, {other}, which is not followed";
const std::string kOthersName =
    " is a symbolic link with other names in a folder another user owns or may write, which is not followed";
const std::string kOtherNames = "it has other names in a folder another user owns or may write";
const std::string kTooLarge = "it is larger than the 16 MiB a store may hold";
const std::string kOrigin =
    "; its root folder comes from BRIMLOW_WIN32_ROOT (BRIMLOW_WIN32_ROOT, else BRIMLOW_STANDIN_ROOT, else HOME "
    "names it)\n";

const std::vector<brimlow::test::PlantedRow> kRows = {
    {kRoot, Planted::OthersLink,
     "paste refused, copy refused, stored nowhere\n"
     "Win32 stand-in: the folder T/root cannot be used: T/root" + kNotFollowed + "\n"
     "Win32 stand-in: the folder T/root cannot be used: T/root" + kNotFollowed + "\n"},
    {kRoot, Planted::OwnLink, "paste \"\", copy stored, stored aside\n"},
    {kRoot, Planted::RootsLink, "paste \"\", copy stored, stored aside\n"},
    {kRoot, Planted::SwappedFolder, "paste \"\", copy stored, stored moved\n"},
    {kRoot, Planted::RootsSecondName,
     "paste refused, copy refused, stored nowhere\n"
     "Win32 stand-in: the folder T/root cannot be used: T/root" + kOthersName + "\n"
     "Win32 stand-in: the folder T/root cannot be used: T/root" + kOthersName + "\n"},
    {kWindows, Planted::OthersLink,
     "fonts not given\nWin32 stand-in: SHGetFolderPathW: cannot use the folder T/root/Windows/Fonts: T/root/Windows" +
         kNotFollowed +
         "; its root folder comes from BRIMLOW_WIN32_ROOT (BRIMLOW_WIN32_ROOT, else BRIMLOW_STANDIN_ROOT, else HOME "
         "names it)\n"},
    {kWindows, Planted::OwnLink, "fonts given, cour.ttf read, links aside\n"},
    {kWindows, Planted::RootsLink, "fonts given, cour.ttf read, links aside\n"},
    {kWindows, Planted::SwappedFolder, "fonts given, cour.ttf read, links moved\n"},
    {kWindows, Planted::RootsSecondName,
     "fonts not given\nWin32 stand-in: SHGetFolderPathW: cannot use the folder T/root/Windows/Fonts: T/root/Windows" +
         kOthersName + kOrigin},
    {kAppData, Planted::OthersLink,
     "application data not given\nWin32 stand-in: SHGetFolderPathW: cannot use the folder T/root/AppData/Roaming: "
     "T/root/AppData" + kNotFollowed +
         "; its root folder comes from BRIMLOW_WIN32_ROOT (BRIMLOW_WIN32_ROOT, else BRIMLOW_STANDIN_ROOT, else HOME "
         "names it)\n"},
    {kAppData, Planted::OwnLink, "application data given, written aside\n"},
    {kAppData, Planted::RootsLink, "application data given, written aside\n"},
    {kAppData, Planted::SwappedFolder, "application data given, written moved\n"},
    {kAppData, Planted::RootsSecondName,
     "application data not given\nWin32 stand-in: SHGetFolderPathW: cannot use the folder T/root/AppData/Roaming: "
     "T/root/AppData" + kOthersName + kOrigin},
    {kSettingsFile, Planted::OthersLink,
     "open refused: EACCES\nWin32 stand-in: _wfopen refuses T/root/AppData/Roaming/vantorel/Plugins/BrimlowAE/s.json: "
     "T/root/AppData/Roaming/vantorel/Plugins/BrimlowAE/s.json" + kNotFollowed + "\n"},
    {kSettingsFile, Planted::OwnLink, "read \"aside\"\n"},
    {kSettingsFile, Planted::RootsLink, "read \"aside\"\n"},
    // A second name is the file itself, read as any settings file: the plug-in writes the section
    // back by replacing its name, never the file.
    {kSettingsFile, Planted::HardLink, "read \"victim\"\n"},
    // Where another user may have made it, it may be their name of any file of this user's.
    {kSettingsFile, Planted::SharedHardLink,
     "open refused: EACCES\nWin32 stand-in: _wfopen refuses T/root/AppData/Roaming/vantorel/Plugins/BrimlowAE/s.json: " +
         kOtherNames + "\n"},
    {kSettingsFile, Planted::RootsSecondName,
     "open refused: EACCES\nWin32 stand-in: _wfopen refuses T/root/AppData/Roaming/vantorel/Plugins/BrimlowAE/s.json: "
     "T/root/AppData/Roaming/vantorel/Plugins/BrimlowAE/s.json" + kOthersName + "\n"},
    {kSettingsFile, Planted::Pipe,
     "open refused: EACCES\nWin32 stand-in: _wfopen refuses T/root/AppData/Roaming/vantorel/Plugins/BrimlowAE/s.json: "
     "not a regular file\n"},
    {kClipboardFile, Planted::OthersLink,
     "paste refused, copy refused\n"
     "Win32 stand-in: the clipboard file T/root/Clipboard cannot be read: T/root/Clipboard" + kNotFollowed + "\n"
     "Win32 stand-in: the clipboard file T/root/Clipboard cannot be read: T/root/Clipboard" + kNotFollowed + "\n"},
    {kClipboardFile, Planted::OwnLink, "paste \"aside\", copy stored\n"},
    {kClipboardFile, Planted::RootsLink, "paste \"aside\", copy stored\n"},
    {kClipboardFile, Planted::HardLink, "paste \"\", copy stored\n"},
    {kClipboardFile, Planted::SharedHardLink,
     "paste refused, copy refused\n"
     "Win32 stand-in: the clipboard file T/root/Clipboard cannot be read: " + kOtherNames + "\n"
     "Win32 stand-in: the clipboard file T/root/Clipboard cannot be read: " + kOtherNames + "\n"},
    {kClipboardFile, Planted::RootsSecondName,
     "paste refused, copy refused\n"
     "Win32 stand-in: the clipboard file T/root/Clipboard cannot be read: T/root/Clipboard" + kOthersName + "\n"
     "Win32 stand-in: the clipboard file T/root/Clipboard cannot be read: T/root/Clipboard" + kOthersName + "\n"},
    {kClipboardFile, Planted::Pipe,
     "paste refused, copy refused\n"
     "Win32 stand-in: the clipboard file T/root/Clipboard cannot be read: not a regular file\n"
     "Win32 stand-in: the clipboard file T/root/Clipboard cannot be read: not a regular file\n"},
    // More than a store may hold is never read.
    {kClipboardFile, Planted::HugeFile,
     "paste refused, copy refused\n"
     "Win32 stand-in: the clipboard file T/root/Clipboard cannot be read: " + kTooLarge + "\n"
     "Win32 stand-in: the clipboard file T/root/Clipboard cannot be read: " + kTooLarge + "\n"},
    {kLockFile, Planted::OthersLink,
     "paste refused, copy refused\n"
     "Win32 stand-in: the clipboard's lock file T/root/Clipboard.lock cannot be used: a symbolic link\n"
     "Win32 stand-in: the clipboard's lock file T/root/Clipboard.lock cannot be used: a symbolic link\n"},
    {kLockFile, Planted::HardLink,
     "paste refused, copy refused\n"
     "Win32 stand-in: the clipboard's lock file T/root/Clipboard.lock cannot be used: it has other names\n"
     "Win32 stand-in: the clipboard's lock file T/root/Clipboard.lock cannot be used: it has other names\n"},
    {kLockFile, Planted::Pipe,
     "paste refused, copy refused\n"
     "Win32 stand-in: the clipboard's lock file T/root/Clipboard.lock cannot be used: not a regular file\n"
     "Win32 stand-in: the clipboard's lock file T/root/Clipboard.lock cannot be used: not a regular file\n"},
    // A file that holds anything is no lock file an earlier version made: it is locked, never given a mode.
    {kLockFile, Planted::MovedVictim, "paste \"\", copy stored\n"},
};

TEST(Win32StandInRoot, NoPlantedOrSwappedLinkLeadsAStoreToTheVictim)
{
    brimlow::test::ExpectNoPlantedThingLeadsToTheVictim(kRows, "BRIMLOW_WIN32_ROOT");
}

} // namespace
