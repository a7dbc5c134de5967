// brimlow press: the effect's buttons pressed on a project's instance, as a user presses them.

#include "RunProgram.h"
#include "Source/ExceptionText.h"
#include "TorusProject.h"
#include "support/AnotherUsersFile.h"
#include "support/FileOpenCounter.h"
#include "support/FileSizeLimit.h"
#include "support/Flavour.h"
#include "support/NestedJson.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace brimlow::test;
using nlohmann::json;

class PressCommandTest : public ::testing::Test {
protected:
    PressCommandTest()
    {
        std::filesystem::create_directories(mDir / "root");
        // The clipboard lives under the stand-ins' root: one of this test's own.
        setenv("BRIMLOW_STANDIN_ROOT", (mDir / "root").c_str(), 1);
        mProject = WriteProject(mDir / "project.json", TorusProject({{"1 Transform Scale", 2.5}}));
    }

    // `environment`: the variables and commands before the program, as RunProgram takes them.
    ProgramRun Press(const std::string& arguments, const std::string& environment = "") const
    {
        return RunProgram("press " + arguments + " --project " + mProject, true, environment);
    }
    ProgramRun PressAndSave(const std::string& arguments) const
    {
        const ProgramRun run = Press(arguments + " --save");
        EXPECT_EQ(run.exitCode, 0) << arguments << "\n" << run.output;
        return run;
    }
    // The saved project's effect entry.
    json Effect() const
    {
        std::ifstream stream(mProject);
        const json project = json::parse(stream);
        for (const json& layer : project.at("compositions").at(0).at("layers"))
            if (layer.contains("effect"))
                return layer.at("effect");
        return {};
    }
    std::string ReadProject() const
    {
        std::ifstream stream(mProject, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> LayerNames() const
    {
        std::ifstream stream(mProject);
        const json project = json::parse(stream);
        std::vector<std::string> names;
        for (const json& layer : project.at("compositions").at(0).at("layers"))
            names.push_back(layer.at("name"));
        return names;
    }

    // Puts a text on the clipboard of the flavour's stand-in, where another program's copy lies,
    // after `others` things of other kinds (macOS: items holding a picture; Windows: formats that
    // programs registered).
    void PutOnClipboard(const std::string& text, int others = 0) const
    {
        std::filesystem::create_directories(ClipboardFile(mDir / "root").parent_path());
        if (brimlow::test::IsMetal()) {
            std::string hex;
            for (const unsigned char c : text) {
                char digits[3];
                std::snprintf(digits, sizeof(digits), "%02x", c);
                hex += digits;
            }
            json items = json::array();
            for (int other = 0; other < others; ++other)
                items.push_back({{"public.png", "89504e47"}});
            items.push_back({{"public.utf8-plain-text", hex}});
            std::ofstream(ClipboardFile(mDir / "root")) << json{{"items", items}}.dump();
            return;
        }
        // Windows: records of a format number, a size and the bytes; the text as UTF-16 with its end.
        std::ofstream file(ClipboardFile(mDir / "root"), std::ios::binary);
        const auto record = [&file](uint32_t format, const std::string& bytes) {
            const uint64_t size = bytes.size();
            file.write(reinterpret_cast<const char*>(&format), sizeof(format));
            file.write(reinterpret_cast<const char*>(&size), sizeof(size));
            file << bytes;
        };
        for (int other = 0; other < others; ++other)
            record(0xC000 + static_cast<uint32_t>(other), "PNG"); // a registered format's number
        std::string units;
        for (const char c : text + '\0')
            units += std::string{c, '\0'};
        record(13, units); // CF_UNICODETEXT
    }

    // The text on the clipboard of the flavour's stand-in, as a copy stored it (ASCII, as the effect's
    // copies of this project are).
    std::string ClipboardText() const
    {
        const std::string bytes = FileBytes(ClipboardFile(mDir / "root"));
        if (brimlow::test::IsMetal()) {
            const std::string hex = json::parse(bytes).at("items").at(0).at("public.utf8-plain-text");
            std::string text;
            for (size_t at = 0; at + 1 < hex.size(); at += 2)
                text += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
            return text;
        }
        std::string text; // the text's record: every other byte of its UTF-16, without its end
        uint32_t format = 0;
        uint64_t size = 0;
        for (size_t at = 0; at + sizeof(format) + sizeof(size) <= bytes.size(); at += sizeof(format) + sizeof(size) + size) {
            std::memcpy(&format, bytes.data() + at, sizeof(format));
            std::memcpy(&size, bytes.data() + at + sizeof(format), sizeof(size));
            for (size_t unit = 0; format == 13 && unit + 2 < size; unit += 2)
                text += bytes[at + sizeof(format) + sizeof(size) + unit];
        }
        return text;
    }

    // A copy and a paste --save run at once (`environment` as Press takes it) where neither may take
    // the clipboard: the copy stores nothing and ends with exit code 1, the stand-in saying why
    // (`said`), and the clipboard keeps what it held. So does a paste on Windows, where a program
    // opens the clipboard to read it: it saves nothing. The macOS pasteboard is read without being
    // taken.
    void ExpectNeitherTakesTheClipboard(const std::string& environment, const std::string& said) const
    {
        const bool mac = brimlow::test::IsMetal();
        PutOnClipboard("[]");
        const std::string before = FileBytes(ClipboardFile(mDir / "root"));
        const std::string project = ReadProject();
        // Both wait for the clipboard at once.
        auto copying = std::async(std::launch::async, [&] { return Press("copy", environment); });
        const ProgramRun paste = Press("paste --save", environment);
        const ProgramRun copy = copying.get();
        EXPECT_EQ(copy.exitCode, 1) << copy.output;
        EXPECT_EQ(copy.output, said + "brimlow press: the copy was not stored on the clipboard\n");
        EXPECT_EQ(FileBytes(ClipboardFile(mDir / "root")), before);
        EXPECT_EQ(paste.exitCode, mac ? 0 : 1) << paste.output;
        EXPECT_EQ(paste.output, mac ? "saved " + mProject + "\n"
                                    : said + "Failed to get a text from the clipboard\nbrimlow press: the paste "
                                             "could not read the clipboard\n");
        EXPECT_EQ(ReadProject(), project);
    }

    // The stand-in's line on the clipboard's lock file (below the test's root), which cannot be used.
    std::string UnusableLockFileLine(const std::string& reason) const
    {
        const bool mac = brimlow::test::IsMetal();
        return std::string(mac ? "Foundation stand-in: the pasteboard's" : "Win32 stand-in: the clipboard's") +
               " lock file " + ClipboardFile(mDir / "root").string() + ".lock cannot be used: " + reason + "\n";
    }

    // The clipboard's file of the flavour's stand-in below a stand-ins' root.
    static std::filesystem::path ClipboardFile(const std::filesystem::path& root)
    {
        if (brimlow::test::IsMetal())
            return root / "foundation" / "Pasteboards" / "com.apple.pasteboard.clipboard.json";
        return root / "win32" / "Clipboard";
    }

    TempFolder mDir{"brimlow-press"};
    std::string mProject;
};

TEST_F(PressCommandTest, InfoPrintsTheModelInformationOrTheImportHint)
{
    const ProgramRun info = Press("info");
    ASSERT_EQ(info.exitCode, 0) << info.output;
    EXPECT_EQ(info.output.rfind("Model Info:\nPlugin Version: ", 0), 0u) << info.output;
    EXPECT_NE(info.output.find("\nSplats: 5 000\n"), std::string::npos) << info.output;

    const ProgramRun empty = Press("info --model 3");
    ASSERT_EQ(empty.exitCode, 0) << empty.output;
    EXPECT_NE(empty.output.find("select in popup \"3 Model\" to apply a model."), std::string::npos) << empty.output;
}

TEST_F(PressCommandTest, LinkAndUnlinkAreSavedWithTheProject)
{
    const ProgramRun link = PressAndSave("link");
    EXPECT_EQ(link.output, "saved " + mProject + "\n");
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Camera", "Splats", "1 Transform Null", "torus"}))
        << "the null goes directly below the effect's layer";
    json effect = Effect();
    EXPECT_EQ(effect.at("parameters").at("1 Transform Uniform Scale"), false);
    EXPECT_EQ(effect.at("expressions").at("1 Transform X Scale"),
              "nullLayer = thisComp.layer(\"1 Transform Null\");value * 0.01 * nullLayer.transform.scale[0]");
    EXPECT_EQ(effect.at("expressions").size(), 7u) << effect.at("expressions").dump(1);

    PressAndSave("unlink");
    EXPECT_FALSE(Effect().contains("expressions")) << "every expression emptied";
    EXPECT_EQ(LayerNames().size(), 4u) << "the null stays";
}

TEST_F(PressCommandTest, CopyInOneGroupPastesIntoAnother)
{
    ASSERT_EQ(Press("copy").exitCode, 0);
    PressAndSave("paste --model 4");
    const json parameters = Effect().at("parameters");
    EXPECT_EQ(parameters.at("4 Transform Scale"), 2.5);
    EXPECT_EQ(parameters.at("4 Model"), "torus");
    EXPECT_EQ(parameters.at("1 Transform Scale"), 2.5) << "the source keeps its values";
}

// A paste that fails by the error its call returns fails the run and saves nothing: a clipboard whose
// JSON holds a number no value can hold, one that is not JSON (both in the JSON library's words).
TEST_F(PressCommandTest, AFailedPasteFailsTheRunAndSavesNothing)
{
    const struct {
        std::string clipboard;
        std::string message;
    } cases[] = {
        {R"([{"id":9,"value":1e3000}])", "brimlow press: Pressing \"Paste\" failed: Unexpected exception with message "
                                         "\"[json.exception.out_of_range.406] number overflow parsing '1e3000'\"\n"},
        {R"([{"id":9,)", "brimlow press: Pressing \"Paste\" failed: Unexpected exception with message "
                         "\"[json.exception.parse_error.101] parse error at line 1, column 10: syntax error while "
                         "parsing object key - unexpected end of input; expected string literal\"\n"},
    };
    const std::string before = ReadProject();
    for (const auto& c : cases) {
        PutOnClipboard(c.clipboard);
        const ProgramRun run = Press("paste --model 2 --save");
        EXPECT_EQ(run.exitCode, 1) << c.clipboard;
        EXPECT_EQ(run.output, c.message) << c.clipboard;
        EXPECT_EQ(ReadProject(), before) << c.clipboard;
    }
}

// A pasted text nested far deeper than any copy (here the effect's own copy with a ramp's keys nested
// 300,000 objects deep) fails the run with the JSON library's parse error before any value is set:
// nothing walks its nesting, which writing such a value out did by recursion past the stack.
TEST_F(PressCommandTest, APasteNestedFarDeeperThanAnyCopyIsRefusedBeforeAnyValueIsSet)
{
    ASSERT_EQ(Press("copy").exitCode, 0);
    json copied = json::parse(ClipboardText());
    const auto ramp = std::find_if(copied.begin(), copied.end(), [](const json& element) {
        return element.at("value").is_object() && element.at("value").contains("interpolation");
    });
    ASSERT_NE(ramp, copied.end()) << copied.dump();
    ramp->at("value").at("keys") = "NESTED";
    std::string text = copied.dump();
    const size_t at = text.find("\"NESTED\"");
    text.replace(at, 8, NestedObjects(300000));
    PutOnClipboard(text);
    const std::string before = ReadProject();
    const ProgramRun run = Press("paste --model 1 --save");
    EXPECT_EQ(run.exitCode, 1) << run.output.substr(0, 2000);
    // The keys open the fourth level (in the list, its record and the ramp): the 510th object of
    // their nesting is the first past the bound, each of them 5 bytes.
    EXPECT_EQ(run.output, "brimlow press: Pressing \"Paste\" failed: Unexpected exception with message "
                          "\"[json.exception.parse_error.101] parse error at line 1, column " +
                              std::to_string(at + 509 * 5 + 1) +
                              ": arrays and objects nest more than 512 levels deep\"\n");
    EXPECT_EQ(ReadProject(), before);
}

// A paste reads the clipboard's store once, however much comes before the text on it.
TEST_F(PressCommandTest, APasteReadsTheClipboardOnceWhateverComesBeforeTheText)
{
    std::vector<int> opens;
    for (const int others : {1, 2000}) {
        SCOPED_TRACE(others);
        PutOnClipboard("[]", others);
        FileOpenCounter counter(ClipboardFile(mDir / "root"));
        const ProgramRun paste = Press("paste --model 2");
        EXPECT_EQ(paste.exitCode, 0) << paste.output;
        opens.push_back(counter.Count());
    }
    EXPECT_EQ(opens, std::vector<int>(2, 1));
}

// A copy that the stand-in's clipboard cannot store (a full disk, a folder in its file's place, a
// root that cannot be written, no root at all) ends the run with exit code 1: the stand-in says so in
// one line naming its file (or its pasteboard) and the reason, the effect raises no error, and the
// earlier copy is not left on the clipboard, so that a paste finds nothing rather than an older group.
// A paste that finds the clipboard closed rather than empty (Windows: a folder in its file's place)
// fails the run too.
TEST_F(PressCommandTest, ACopyTheClipboardCannotStoreFailsTheRun)
{
    const bool mac = brimlow::test::IsMetal();
    const std::string standIn = mac ? "Foundation stand-in: the pasteboard file " : "Win32 stand-in: the clipboard file ";
    const std::filesystem::path file = ClipboardFile(mDir / "root");
    // The stand-in's line on the clipboard's file.
    const auto fileLine = [&](const std::filesystem::path& clipboard, const std::string& reason) {
        return standIn + clipboard.string() + " " + reason + "\n";
    };
    struct Case {
        std::string what;
        std::string environment;  // of both runs
        bool folder;              // a folder in the file's place
        rlim_t sizeLimit;         // of the copy's run
        std::string said;         // the lines of the stores the stand-in could not make, before the host's
        std::string setDown = ""; // the effect's message as it is set down, after the host's
        bool pasteUnread = false; // a paste finds the clipboard closed
    };
    std::vector<Case> cases = {
        {"a full disk", "", false, 1024, fileLine(file, "cannot be written: File too large")},
        {"a folder in the file's place", "", true, RLIM_INFINITY,
         fileLine(file, mac ? "cannot be written: Is a directory" : "cannot be read: Is a directory"), "", !mac},
    };
    if (mac) { // (the Windows stand-in's root fails the effect's global setup first); nor can the
               // effect's settings be saved as it is set down
        const std::string settingsNotSaved =
            "brimlow press: " + ThrowText("PersistentJsonDataMac.cpp", "qe::PersistentJsonData::SaveSections",
                                          "Failed to save the persistent settings", "PF_Err_INTERNAL_STRUCT_DAMAGED") +
            "\n";
        cases.push_back({"a root that cannot be written", "BRIMLOW_STANDIN_ROOT=/proc/self", false, RLIM_INFINITY,
                         fileLine(ClipboardFile("/proc/self"), "cannot be written: No such file or directory") +
                             "Foundation stand-in: cannot make the folder /proc/self/foundation/Library/Preferences: "
                             "No such file or directory; its root folder comes from "
                             "BRIMLOW_STANDIN_ROOT (BRIMLOW_FOUNDATION_ROOT, else BRIMLOW_STANDIN_ROOT, else HOME "
                             "names it)\n",
                         settingsNotSaved});
        cases.push_back({"no root", "env -u HOME -u BRIMLOW_STANDIN_ROOT -u BRIMLOW_FOUNDATION_ROOT", false,
                         RLIM_INFINITY,
                         "Foundation stand-in: no root folder for what macOS keeps per user: none is set "
                         "(BRIMLOW_FOUNDATION_ROOT, else BRIMLOW_STANDIN_ROOT, else HOME names it)\n"
                         "Foundation stand-in: the pasteboard com.apple.pasteboard.clipboard cannot be stored: it has "
                         "no root folder\n",
                         settingsNotSaved});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutOnClipboard("[]"); // an earlier copy
        if (c.folder) {
            std::filesystem::remove(file);
            std::filesystem::create_directories(file);
        }
        ProgramRun copy;
        {
            const FileSizeLimit limit(c.sizeLimit);
            copy = RunProgram("press copy --project " + mProject, true, c.environment);
        }
        EXPECT_EQ(copy.exitCode, 1) << copy.output;
        EXPECT_EQ(WithoutLine(copy.output), c.said + "brimlow press: the copy was not stored on the clipboard\n" + c.setDown);
        const ProgramRun paste = RunProgram("press paste --project " + mProject, true, c.environment);
        EXPECT_EQ(paste.exitCode, c.setDown.empty() && !c.pasteUnread ? 0 : 1) << paste.output;
        const std::string unread = c.pasteUnread ? "brimlow press: the paste could not read the clipboard\n" : "";
        EXPECT_NE(("\n" + paste.output).find("\nFailed to get a text from the clipboard\n" + unread), std::string::npos)
            << paste.output;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            EXPECT_FALSE(entry.path().string().ends_with(".saving")) << "left behind: " << entry.path();
        std::filesystem::remove_all(file);
    }
}

// Where the clipboard's folder is closed to writing, a copy can neither store its text nor empty the
// clipboard: it fails the run, and the stand-in says that the clipboard keeps its earlier content.
// Where it is closed to listing, the host cannot see the copy stored: it refuses before the copy. The
// file is as it was either way.
TEST_F(PressCommandTest, ACopyWhoseFolderIsClosedKeepsTheEarlierCopy)
{
    const bool mac = brimlow::test::IsMetal();
    const std::filesystem::path file = ClipboardFile(mDir / "root");
    using std::filesystem::perms;
    const struct {
        const char* what;
        perms folder;
        std::string said;
    } cases[] = {
        {"closed to writing", perms::owner_read | perms::owner_exec,
         std::string(mac ? "Foundation stand-in: the pasteboard file " : "Win32 stand-in: the clipboard file ") +
             file.string() +
             " cannot be written: Permission denied; nor can it be removed (Permission denied), so it keeps its "
             "earlier content\nbrimlow press: the copy was not stored on the clipboard\n"},
        {"closed to listing", perms::owner_write | perms::owner_exec,
         "brimlow press: the clipboard file " + file.string() + " cannot be watched: Permission denied\n"},
    };
    // The settings' folder of the Windows stand-in, which the effect's setup makes below the same root.
    std::filesystem::create_directories(mDir / "root" / "win32" / "AppData" / "Roaming" / "vantorel" / "Plugins" / "BrimlowAE");
    // Root reads and writes every folder: the program runs without the capabilities that let it.
    const std::string unprivileged = WithoutRootsFileRights();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutOnClipboard("[]");
        const std::string before = FileBytes(file);
        std::filesystem::permissions(file.parent_path(), c.folder);
        const ProgramRun copy = RunProgram("press copy --project " + mProject, true, unprivileged);
        std::filesystem::permissions(file.parent_path(), perms::owner_all);
        EXPECT_EQ(copy.exitCode, 1) << copy.output;
        EXPECT_EQ(copy.output, c.said);
        EXPECT_EQ(FileBytes(file), before);
    }
}

// "LD_PRELOAD='...'", for the shell, that gives the program flock as an NFS client gives it: a file
// system that locks only files opened for writing (tests/support/NfsFlock.cpp).
std::string NfsFlockPreload()
{
    return ShellAssignment(PreloadVariable(BRIMLOW_NFS_FLOCK_LIBRARY));
}

// A lock file as an earlier version made them: read-only for every user, its owner too.
void MakeEarlierVersionsLockFile(const std::filesystem::path& lock)
{
    using std::filesystem::perms;
    std::filesystem::create_directories(lock.parent_path());
    ::close(::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0444));
    std::filesystem::permissions(lock, perms::owner_read | perms::group_read | perms::others_read);
}

// Runs on one root take the clipboard one at a time, on a local disk as on an NFS client. A copy that
// finds it held by another process for longer than a process waits, or its lock file unusable (a
// symbolic link in its place, even one to the lock another process holds), stores nothing and ends
// with exit code 1, the stand-in saying why, and the clipboard keeps the other process's content. So
// does a paste on Windows, where a program opens the clipboard to read it: it saves nothing. The
// macOS pasteboard is read without being taken.
TEST_F(PressCommandTest, ACopyOrPasteThatCannotTakeTheClipboardFailsTheRun)
{
    const bool mac = brimlow::test::IsMetal();
    const std::filesystem::path lock = ClipboardFile(mDir / "root").string() + ".lock"; // the stand-ins' lock
    const std::filesystem::path other = mDir / "other.lock";
    const std::string heldLine =
        mac ? "Foundation stand-in: the pasteboard com.apple.pasteboard.clipboard is held by another process: gave "
              "up after 5 seconds\n"
            : "Win32 stand-in: the clipboard is open in another process: gave up after 5 seconds\n";
    const struct {
        const char* what;
        std::filesystem::path held; // the file another process locks
        bool linked;                // a symbolic link to it in the lock file's place
        std::string environment;    // of the runs
        std::string said;           // by the stand-in
    } cases[] = {
        {"held by another process", lock, false, "", heldLine},
        {"held by another process, on an NFS client", lock, false, NfsFlockPreload(), heldLine},
        {"a symbolic link to another process's lock", other, true, "", UnusableLockFileLine("a symbolic link")},
    };
    PressAndSave("info"); // the project as the host saves it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(lock.parent_path());
        std::filesystem::remove(lock);
        if (c.linked)
            std::filesystem::create_symlink(c.held, lock);
        const int held = ::open(c.held.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        ExpectNeitherTakesTheClipboard(c.environment, c.said);
        ::close(held);
    }
}

// On an NFS client, whose file system locks only files opened for writing, a free clipboard is
// taken as on a local disk by a user who is not root: through a lock file made for it, or one that
// an earlier version made read-only for its owner too, which the owner's run gives the mode of a new
// one (written by its owner alone in a folder of its owner's). A copy ends with exit code 0 and a
// paste finds what it stored.
TEST_F(PressCommandTest, OnAnNfsClientAFreeClipboardIsTaken)
{
    const std::filesystem::path lock = ClipboardFile(mDir / "root").string() + ".lock";
    const std::string environment = NfsFlockPreload() + " " + WithoutRootsFileRights();
    using std::filesystem::perms;
    std::filesystem::create_directories(lock.parent_path());
    std::filesystem::permissions(lock.parent_path(), perms::owner_all | perms::group_read | perms::group_exec |
                                                         perms::others_read | perms::others_exec);
    for (const bool earlierVersions : {false, true}) {
        SCOPED_TRACE(earlierVersions ? "an earlier version's lock file" : "a lock file made for it");
        mProject = WriteProject(mDir / "project.json", TorusProject({{"1 Transform Scale", 2.5}}));
        std::filesystem::remove(lock);
        if (earlierVersions)
            MakeEarlierVersionsLockFile(lock);
        const ProgramRun copy = Press("copy", environment);
        EXPECT_EQ(copy.exitCode, 0) << copy.output;
        const ProgramRun paste = Press("paste --model 4 --save", environment);
        EXPECT_EQ(paste.exitCode, 0) << paste.output;
        EXPECT_EQ(Effect().at("parameters").at("4 Transform Scale"), 2.5);
        struct stat status {};
        ASSERT_EQ(::stat(lock.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0644u);
    }
}

// On an NFS client a lock file that this user may only read (another user's) cannot be used: a copy
// is refused at once, the stand-in saying why in the line that names the lock file, and so is a paste
// on Windows, which saves nothing. The lock file stays as it was.
TEST_F(PressCommandTest, OnAnNfsClientALockFileThisUserMayOnlyReadRefusesTheClipboard)
{
    const std::filesystem::path lock = ClipboardFile(mDir / "root").string() + ".lock";
    MakeEarlierVersionsLockFile(lock);
    if (!GiveToAnotherUser(lock, 0444))
        GTEST_SKIP() << "only the root user gives a file to another user (chown)";
    PressAndSave("info"); // the project as the host saves it
    ExpectNeitherTakesTheClipboard(
        NfsFlockPreload() + " " + WithoutRootsFileRights(),
        UnusableLockFileLine("its file system locks only files opened for writing, and this user may only read it"));
    struct stat status {};
    ASSERT_EQ(::stat(lock.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);
    EXPECT_EQ(status.st_uid, kAnotherUser);
}

// An empty clipboard is a message the effect shows, not an error: the run prints it and ends
// normally, and the paste changes nothing.
TEST_F(PressCommandTest, APasteFromAnEmptyClipboardIsShownAndChangesNothing)
{
    PressAndSave("info"); // the project as the host saves it
    const std::string before = ReadProject();
    PutOnClipboard("");
    const ProgramRun run = PressAndSave("paste --model 2");
    EXPECT_EQ(run.output, "Failed to get a text from the clipboard\nsaved " + mProject + "\n");
    EXPECT_EQ(ReadProject(), before);
}

// A copied group as another program may leave it on the clipboard: a value outside its parameter's
// range is kept at the nearest end, so the saved project opens again.
TEST_F(PressCommandTest, APastedValueOutsideItsRangeIsKeptInIt)
{
    PutOnClipboard(R"([{"id":9,"value":-5}])");
    PressAndSave("paste");
    EXPECT_EQ(Effect().at("parameters").at("1 Align Scale"), 0.0);
    const ProgramRun reopened = RunProgram("project show " + mProject);
    EXPECT_EQ(reopened.exitCode, 0) << reopened.output;
}

TEST_F(PressCommandTest, ResetRestoresTheGroupsDefaults)
{
    const json before = Effect();
    const ProgramRun unsaved = Press("reset");
    EXPECT_EQ(unsaved.output, "brimlow press reset: the project is not saved (--save saves the change)\n");
    EXPECT_TRUE(Effect() == before);

    PressAndSave("reset");
    const json parameters = Effect().at("parameters");
    EXPECT_EQ(parameters.at("1 Transform Scale"), 100.0);
    EXPECT_EQ(parameters.at("1 Model"), nullptr);
}

TEST_F(PressCommandTest, ExportWritesWhereTheSaveDialogIsAnswered)
{
    const std::filesystem::path out = mDir / "scene.ply";
    const ProgramRun run = Press("export -o " + out.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("save dialog \"Export Scene\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("The scene has been successfully exported.\n"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(out));

    const ProgramRun cancelled = Press("export");
    EXPECT_NE(cancelled.output.find("Exporting was cancelled.\n"), std::string::npos) << cancelled.output;
}

TEST_F(PressCommandTest, WrongPressesAreErrorsThatChangeNothing)
{
    const std::string before = Effect().dump();
    const struct {
        std::string arguments;
        int exitCode;
        std::string text;
    } cases[] = {
        {"press export --model 2 --project " + mProject + " --save", 2, "export is not a model's button"},
        {"press reset --model 11 --project " + mProject + " --save", 2, "--model takes a model number from 1 to 10"},
        {"press info --project " + (mDir / "missing.json").string(), 1,
         "missing.json: cannot be read: No such file or directory"},
        {"press --project " + mProject, 2, "brimlow press: NAME is required"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << c.arguments << "\n" << run.output;
    }
    EXPECT_EQ(Effect().dump(), before);
}

} // namespace
