// The program over the stand-ins' stores of the flavour (settings and clipboard) when their files
// hold values nested far deeper than anything is stored, or are larger than a store may hold:
// nothing crashes, the program says what it could not take, and every file stays as it was; and
// when another user has planted a link on the way to them.

#include "RunProgram.h"
#include "Source/ExceptionText.h"
#include "StateDump.h"
#include "TorusProject.h"
#include "support/AnotherUsersFile.h"
#include "support/FileSizeLimit.h"
#include "support/Flavour.h"
#include "support/NestedJson.h"
#include "support/SameBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <StandInFiles/PlainFile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace brimlow::test;
using nlohmann::json;

constexpr int kDeepestSection = 256;

bool IsMac()
{
    return brimlow::test::IsMetal();
}

// The settings store's file of a section "s" holding `text`, and the file as the store writes it back.
std::filesystem::path SectionFile()
{
    return IsMac() ? "foundation/Library/Preferences/CurrentApplication.json"
                   : "win32/AppData/Roaming/vantorel/Plugins/BrimlowAE/s.json";
}

std::string StoredSection(const std::string& text)
{
    if (IsMac())
        return json{{"vantorelPlugins_Brimlow_AE", {{"s", text}}}}.dump();
    return text;
}

std::string WrittenBackSection(const std::string& text)
{
    const std::string indented = json::parse(text).dump(4);
    if (IsMac()) // the section's text in the application's defaults, indented by two blanks
        return json{{"vantorelPlugins_Brimlow_AE", {{"s", indented}}}}.dump(2);
    std::string lines; // in text mode
    for (const char c : indented)
        lines += c == '\n' ? "\r\n" : std::string(1, c);
    return lines;
}

// The clipboard's file holding, besides a text, a value nested 100,000 deep (macOS: under another
// key of the pasteboard) or a record that claims more bytes than any memory holds (Windows).
std::pair<std::filesystem::path, std::string> DamagedClipboard()
{
    if (IsMac())
        return {"foundation/Pasteboards/com.apple.pasteboard.clipboard.json",
                R"({"items": [{"public.utf8-plain-text": "5b5d"}], "other": )" + NestedArrays(100000) + "}"};
    const uint32_t format = 13; // CF_UNICODETEXT
    const uint64_t size = uint64_t(1) << 62;
    return {"win32/Clipboard", std::string(reinterpret_cast<const char*>(&format), sizeof(format)) +
                                   std::string(reinterpret_cast<const char*>(&size), sizeof(size)) + std::string("[\0]\0", 4)};
}

// The clipboard's file holding a text, then a sparse tail that takes it one byte past what a store
// may hold, and what the stand-in says of it, ROOT standing for the stand-ins' root; then the
// effect's message for a paste that found no text, and on Windows the program's for a clipboard
// that could not be opened (the macOS pasteboard holds nothing).
struct LargeStore {
    std::filesystem::path file;
    std::string text;
    std::string said;
};

LargeStore LargeClipboard()
{
    const std::string tooLarge = " cannot be read: it is larger than the 16 MiB a store may hold\n";
    if (IsMac())
        return {"foundation/Pasteboards/com.apple.pasteboard.clipboard.json",
                R"({"items": [{"public.utf8-plain-text": "5b5d"}]})",
                "Foundation stand-in: the file ROOT/foundation/Pasteboards/com.apple.pasteboard.clipboard.json" +
                    tooLarge + "Failed to get a text from the clipboard\n"};
    const uint32_t format = 13; // CF_UNICODETEXT
    const uint64_t size = 4;
    return {"win32/Clipboard",
            std::string(reinterpret_cast<const char*>(&format), sizeof(format)) +
                std::string(reinterpret_cast<const char*>(&size), sizeof(size)) + std::string("[\0]\0", 4),
            "Win32 stand-in: the clipboard file ROOT/win32/Clipboard" + tooLarge +
                "Failed to get a text from the clipboard\nbrimlow press: the paste could not read the clipboard\n"};
}

// A Windows settings file as the program names it: the plug-in names it through the folder that the
// stand-in holds ("/proc/self/fd/N"), which reaches the user as the path under the stand-ins' root.
std::string SettingsFile(const std::filesystem::path& root, const std::string& name)
{
    return (root / "win32" / "AppData" / "Roaming" / "vantorel" / "Plugins" / "BrimlowAE" / name).string();
}

TEST(StandInStores, DeeplyNestedValuesAreRefusedOrIgnoredAndKept)
{
    const std::string refusal =
        "global setup failed with error 512: " +
        ThrowText("PersistentJsonData.cpp", "qe::PersistentJsonData::CheckNesting",
                  "Failed to load the setting \"s\": its value is nested more than 256 levels deep",
                  "PF_Err_INTERNAL_STRUCT_DAMAGED") + "\n";
    const std::string setUp = "Global setup        ok, matches the registration data\n";
    const std::string deep = NestedArrays(100000);
    const auto [clipboard, clipboardText] = DamagedClipboard();
    const LargeStore large = LargeClipboard();
    const uintmax_t pastTheBound = standin::kLargestStore + 1;
    struct Case {
        std::string what;
        std::filesystem::path file; // below the stand-ins' root
        std::string text;
        std::string command;        // "{project}" stands for the project's path, ROOT for the root
        int exitCode;
        std::string output;         // a line of the output, or its end
        std::string after;          // the file after the run
        uintmax_t size = 0;         // where the text is followed by a sparse tail, the file's size
    };
    std::vector<Case> cases = {
        {"a section nested 100,000 deep", SectionFile(), StoredSection(deep), "info", 1, "brimlow info: " + refusal,
         StoredSection(deep)},
        {"a section one level past the bound", SectionFile(), StoredSection(NestedArrays(kDeepestSection + 1)), "info",
         1, "brimlow info: " + refusal, StoredSection(NestedArrays(kDeepestSection + 1))},
        {"a section at the bound", SectionFile(), StoredSection(NestedArrays(kDeepestSection)), "info", 0, setUp,
         WrittenBackSection(NestedArrays(kDeepestSection))},
        {"the clipboard", clipboard, clipboardText, "press paste --save --project {project}", 0,
         "Failed to get a text from the clipboard\nsaved {project}\n", clipboardText},
        {"a clipboard larger than a store may hold", large.file, large.text, "press paste --project {project}",
         IsMac() ? 0 : 1, large.said, large.text, pastTheBound},
    };
    if (IsMac()) // a store the system cannot read holds nothing, and is not replaced: the effect's
                 // settings cannot be saved as it is set down, which it says
        cases.push_back({"the application's defaults nested 100,000 deep under another key", SectionFile(),
                         "{\"other\": " + deep + "}", "info", 1,
                         setUp + "brimlow info: " +
                             ThrowText("PersistentJsonDataMac.cpp", "qe::PersistentJsonData::SaveSections",
                                       "Failed to save the persistent settings", "PF_Err_INTERNAL_STRUCT_DAMAGED") +
                             "\n",
                         "{\"other\": " + deep + "}"});
    if (IsMac()) // a store past the bound likewise, which the stand-in says as it is read
        cases.push_back({"the application's defaults larger than a store may hold", SectionFile(), "{}", "info", 1,
                         "Foundation stand-in: the file ROOT/" + SectionFile().string() +
                             " cannot be read: it is larger than the 16 MiB a store may hold\n",
                         "{}", pastTheBound});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder root("brimlow-stores");
        std::filesystem::create_directories((root / c.file).parent_path());
        root.Write(c.file, c.text);
        if (c.size != 0) {
            std::filesystem::resize_file(root / c.file, c.size);
            c.after.resize(c.size, '\0');
        }
        const std::string project = WriteProject(root / "project.json", TorusProject());
        for (std::string* text : {&c.command, &c.output}) {
            for (size_t at; (at = text->find("{project}")) != std::string::npos;)
                text->replace(at, 9, project);
            for (size_t at; (at = text->find("ROOT")) != std::string::npos;)
                text->replace(at, 4, root.Path().string());
        }
        const ProgramRun run = RunProgram(c.command, true, "BRIMLOW_STANDIN_ROOT=" + root.Path().string());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        const std::string lines = "\n" + WithoutLine(run.output); // every line starts after a line end
        EXPECT_NE(lines.find("\n" + c.output), std::string::npos) << run.output;
        EXPECT_TRUE(SameBytes(root.Read(c.file), c.after)) << "the file left as it was";
        const std::string name = c.file.filename().string();
        for (const auto& entry : std::filesystem::directory_iterator((root / c.file).parent_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(name + ".") && entry.path().extension() != ".lock")
                << "left beside it: " << entry.path();
    }
}

// The effect saves its settings as it is set down, at the end of a command: a save that fails there
// (here the file size limit, as a full disk) is what the effect says then, which the host prints
// after the command's name, and the run ends with exit code 1; the store keeps what it held. A
// command that fails for another reason says both, its own failure first.
TEST(StandInStores, ASettingsSaveThatFailsAsTheEffectIsSetDownFailsTheRun)
{
    std::string section = "[0"; // more than the limit below, once written back
    for (int i = 1; i < 1000; ++i)
        section += ", " + std::to_string(i);
    section += "]";
    const TempFolder root("brimlow-stores");
    const std::string project = WriteProject(root / "project.json", TorusProject());
    // Small enough that the replayed image stays under the limit.
    const std::string dump = root.Write("StateDump.qes", StateDump(project, 16, 9).dump()).string();
    const std::string message =
        IsMac() ? ThrowText("PersistentJsonDataMac.cpp", "qe::PersistentJsonData::SaveSections",
                            "Failed to save the persistent settings", "PF_Err_INTERNAL_STRUCT_DAMAGED")
                : ThrowText("PersistentJsonDataWin.cpp", "qe::{anonymous}::WriteSection",
                            "Failed to write file: " + SettingsFile(root.Path(), "s.json"),
                            "PF_Err_INTERNAL_STRUCT_DAMAGED");
    const struct {
        std::string arguments;
        std::string said; // the command's own failure, before the effect's message
    } cases[] = {
        {"info", ""},
        {"press info --project " + project, ""},
        {"params --project " + project, ""},
        {"replay " + dump + " -o " + (root / "replayed.png").string(), ""},
        // the copy's text is more than the limit too
        {"press copy --project " + project, "brimlow press: the copy was not stored on the clipboard\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::filesystem::create_directories((root / SectionFile()).parent_path());
        root.Write(SectionFile(), StoredSection(section));
        ProgramRun run;
        {
            const FileSizeLimit limit(1024);
            run = RunProgram(c.arguments, true, "BRIMLOW_STANDIN_ROOT=" + root.Path().string());
        }
        EXPECT_EQ(run.exitCode, 1) << run.output;
        const std::string name = c.arguments.substr(0, c.arguments.find(' ')); // the command, without its button
        EXPECT_TRUE(("\n" + WithoutLine(run.output)).ends_with("\n" + c.said + "brimlow " + name + ": " + message + "\n"))
            << run.output;
        EXPECT_EQ(root.Read(SectionFile()), StoredSection(section)) << "the store as it was";
    }
}

// What another user plants on the way to a store in a root others may write.
enum class Planted {
    OthersLink,       // a link of theirs to the victim
    RootsSecondName,  // a second name of a link of root's to the victim
    VictimSecondName, // a second name of the victim itself
};

// A link of another user's on the way to a store, planted in a root others may write, is refused in
// one line naming it and its owner: the service fails as where it is closed to the run (a copy
// stores nothing, a paste finds the clipboard closed, the dx12 effect's setup and a font lookup fail,
// the macOS settings are not saved), and nothing is read, made or written where it leads. A planted
// settings entry stops the dx12 effect's settings from loading. So do a second name of a link of
// root's, and a store file's second name, in a folder another user may write: where the system lets
// any user link any file, it may be theirs.
TEST(StandInStores, ALinkOfAnotherUsersOnTheWayToAStoreIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user plants links of other users (lchown)";
    const std::string refused = " is a symbolic link of another user, nobody (uid 65534), which is not followed";
    const std::string secondName =
        " is a symbolic link with other names in a folder another user owns or may write, which is not followed";
    const std::string otherNames = "it has other names in a folder another user owns or may write";
    const std::string origin =
        "; its root folder comes from BRIMLOW_STANDIN_ROOT (BRIMLOW_WIN32_ROOT, else BRIMLOW_STANDIN_ROOT, else HOME "
        "names it)";
    const struct {
        const char* flavour;
        std::filesystem::path link; // below the stand-ins' root, to the victim
        bool victimIsAFile;
        std::string command;        // "{project}" stands for the project's path, "{root}" for the root
        std::vector<std::string> lines;
        Planted planted = Planted::OthersLink;
    } cases[] = {
        {"metal", "foundation", false, "press copy --project {project}",
         {"Foundation stand-in: the folder {root}/foundation/Pasteboards cannot be used: {root}/foundation" + refused,
          "brimlow press: the copy was not stored on the clipboard",
          "Foundation stand-in: the folder {root}/foundation/Library/Preferences cannot be used: {root}/foundation" +
              refused}},
        {"dx12", "win32", false, "press copy --project {project}",
         {"Win32 stand-in: SHGetFolderPathW: cannot use the folder {root}/win32/AppData/Roaming: {root}/win32" +
              refused + origin,
          "Failed to get CSIDL_APPDATA directory."}},
        {"dx12", "win32/Windows", false, "text Hi -o {root}/t.png",
         {"Win32 stand-in: SHGetFolderPathW: cannot use the folder {root}/win32/Windows/Fonts: {root}/win32/Windows" +
              refused + origin,
          "Failed to find the file of the system font \"Courier\""}},
        {"dx12", "win32/Clipboard", true, "press paste --project {project}",
         {"Win32 stand-in: the clipboard file {root}/win32/Clipboard cannot be read: {root}/win32/Clipboard" + refused,
          "brimlow press: the paste could not read the clipboard"}},
        {"dx12", "win32/AppData/Roaming/vantorel/Plugins/BrimlowAE/evil.json", true, "info",
         {"Win32 stand-in: _wfopen refuses " + SettingsFile("{root}", "evil.json") + ": " + SettingsFile("{root}", "evil.json") +
              refused,
          "Failed to open file for reading: " + SettingsFile("{root}", "evil.json")}},
        {"metal", "foundation", false, "press copy --project {project}",
         {"Foundation stand-in: the folder {root}/foundation/Pasteboards cannot be used: {root}/foundation" +
              secondName,
          "brimlow press: the copy was not stored on the clipboard"},
         Planted::RootsSecondName},
        {"dx12", "win32", false, "press copy --project {project}",
         {"Win32 stand-in: SHGetFolderPathW: cannot use the folder {root}/win32/AppData/Roaming: {root}/win32" +
              secondName + origin,
          "Failed to get CSIDL_APPDATA directory."},
         Planted::RootsSecondName},
        {"dx12", "win32/Clipboard", true, "press paste --project {project}",
         {"Win32 stand-in: the clipboard file {root}/win32/Clipboard cannot be read: " + otherNames,
          "brimlow press: the paste could not read the clipboard"},
         Planted::VictimSecondName},
        {"dx12", "win32/AppData/Roaming/vantorel/Plugins/BrimlowAE/evil.json", true, "info",
         {"Win32 stand-in: _wfopen refuses " + SettingsFile("{root}", "evil.json") + ": " + otherNames,
          "Failed to open file for reading: " + SettingsFile("{root}", "evil.json")},
         Planted::VictimSecondName},
    };
    for (const auto& c : cases) {
        if (c.flavour != std::string(brimlow::test::Flavour()))
            continue;
        SCOPED_TRACE(c.link);
        const TempFolder root("brimlow-stores");
        std::filesystem::create_directories((root / c.link).parent_path());
        const std::filesystem::path victim =
            c.victimIsAFile ? root.Write("victim.json", "{\"victim\": 1}") : root / "victim";
        if (!c.victimIsAFile)
            std::filesystem::create_directory(victim);
        std::filesystem::permissions(victim, c.victimIsAFile ? std::filesystem::perms::owner_read
                                                             : std::filesystem::perms::owner_all);
        if (c.planted == Planted::OthersLink) {
            std::filesystem::create_symlink(victim, root / c.link);
            ASSERT_EQ(::lchown((root / c.link).c_str(), kAnotherUser, kAnotherUser), 0);
        } else {
            const std::filesystem::path named = c.planted == Planted::VictimSecondName ? victim : root / "roots-link";
            if (c.planted == Planted::RootsSecondName)
                std::filesystem::create_symlink(victim, named);
            ASSERT_EQ(::link(named.c_str(), (root / c.link).c_str()), 0); // the link's own self, not followed
            std::filesystem::permissions((root / c.link).parent_path(), std::filesystem::perms::all);
        }
        std::string command = c.command;
        for (const auto& [name, value] :
             {std::pair<std::string, std::string>{"{project}", WriteProject(root / "project.json", TorusProject())},
              {"{root}", root.Path().string()}})
            for (size_t at; (at = command.find(name)) != std::string::npos;)
                command.replace(at, name.size(), value);
        const ProgramRun run = RunProgram(command, true, "BRIMLOW_STANDIN_ROOT=" + root.Path().string());
        EXPECT_EQ(run.exitCode, 1) << run.output;
        const std::string& output = run.output;
        EXPECT_EQ(output.find("/proc/self/fd/"), std::string::npos) << "a held folder's path:\n" << output;
        for (std::string line : c.lines) {
            for (size_t at; (at = line.find("{root}")) != std::string::npos;)
                line.replace(at, 6, root.Path().string());
            EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << run.output;
        }
        if (c.victimIsAFile)
            EXPECT_EQ(FileBytes(victim), "{\"victim\": 1}");
        else
            EXPECT_TRUE(std::filesystem::is_empty(victim)) << "nothing is made where the link leads";
        EXPECT_FALSE(std::filesystem::exists(root / "t.png"));
    }
}

// What a stand-in says, and the effect's message about the same file, reach the terminal escaped and
// naming the file by the path the user knows, whatever name another user gave it: a named pipe of
// another user's named with a terminal's escape sequences in the dx12 settings folder, or named so
// long that the effect's message (255 bytes at most) is cut within its path; a macOS stand-in's root
// whose own name holds such sequences, under which another user's link is refused.
TEST(StandInStores, WhatTheStandInsSayReachesTheTerminalEscapedAndByKnownPaths)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user plants links and pipes of other users (lchown)";
    const std::string escapes = "x\x1b]0;owned\x07\x1b[2J";
    const std::string shown = "x\\x1b]0;owned\\x07\\x1b[2J";
    const std::string longName(200, 'n');
    const std::string settings = "win32/AppData/Roaming/vantorel/Plugins/BrimlowAE/";
    const struct {
        const char* flavour;
        std::string root;             // the stand-ins' root, in the test's folder
        std::filesystem::path planted; // below the root: a named pipe, or a link where it is a folder
        std::string command;
        std::vector<std::string> lines; // "{root}" stands for the root as printed
    } cases[] = {
        {"dx12", "root", settings + escapes + ".json", "info",
         {"Win32 stand-in: _wfopen refuses " + SettingsFile("{root}", shown + ".json") + ": not a regular file",
          "Failed to open file for reading: " + SettingsFile("{root}", shown + ".json")}},
        {"dx12", "root", settings + longName + ".json", "info",
         {"Win32 stand-in: _wfopen refuses " + SettingsFile("{root}", longName + ".json") + ": not a regular file",
          "Failed to open file for reading: " + SettingsFile("{root}", longName.substr(0, 10))}},
        {"metal", "root" + escapes, "foundation", "press copy --project {project}",
         {"Foundation stand-in: the folder {root}/foundation/Pasteboards cannot be used: {root}/foundation is a "
          "symbolic link of another user, nobody (uid 65534), which is not followed"}},
    };
    for (const auto& c : cases) {
        if (c.flavour != std::string(brimlow::test::Flavour()))
            continue;
        SCOPED_TRACE(c.planted);
        const TempFolder folder("brimlow-stores");
        const std::filesystem::path root = folder / c.root;
        std::filesystem::create_directories((root / c.planted).parent_path());
        if (c.planted == "foundation") {
            std::filesystem::create_directory(folder / "victim");
            std::filesystem::create_symlink(folder / "victim", root / c.planted);
        } else {
            ASSERT_EQ(::mkfifo((root / c.planted).c_str(), 0666), 0);
        }
        ASSERT_EQ(::lchown((root / c.planted).c_str(), kAnotherUser, kAnotherUser), 0);
        std::string command = c.command;
        if (const size_t at = command.find("{project}"); at != std::string::npos)
            command.replace(at, 9, WriteProject(folder / "project.json", TorusProject()));
        const ProgramRun run = RunProgram(command, true, ShellAssignment("BRIMLOW_STANDIN_ROOT=" + root.string()));
        EXPECT_EQ(run.exitCode, 1) << run.output;
        for (std::string line : c.lines) {
            const std::string printedRoot = (folder / "root").string() + (c.root == "root" ? "" : shown);
            for (size_t at; (at = line.find("{root}")) != std::string::npos;)
                line.replace(at, 6, printedRoot);
            EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
        }
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "a raw escape:\n" << run.output;
        EXPECT_EQ(run.output.find("/proc/self/fd/"), std::string::npos) << "a held folder's path:\n" << run.output;
    }
}

} // namespace
