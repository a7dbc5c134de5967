#include "PluginBase/Misc/PersistentJsonData.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Misc/JsonMember.h"

#include "../NestingRefusal.h"
#include "../ScopedStandInRoot.h"
#include "support/AnotherUsersFile.h"
#include "support/DiskCalls.h"
#include "support/FileSizeLimit.h"
#include "support/NameSwaps.h"
#include "support/NestedJson.h"
#include "support/ReplacedNew.h"

#include <BoundedJson/BoundedJson.h>
#include <gtest/gtest.h>

#include <shlobj.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class PersistentJsonDataWin : public ::testing::Test {
protected:

    fs::path Folder() const { return mRoot.Path() / "AppData" / "Roaming" / "vantorel" / "Plugins" / "BrimlowAE"; }

    // The folder as the plug-in names it: below the application-data folder that the stand-in gives
    // it, a folder it holds ("/proc/self/fd/N").
    static fs::path FolderAsNamed()
    {
        WCHAR appData[MAX_PATH] = {};
        EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData), S_OK);
        return fs::path(std::string(appData, appData + std::wcslen(appData))) / "vantorel" / "Plugins" / "BrimlowAE";
    }

    void WriteFile(const fs::path& name, std::string_view bytes) const
    {
        fs::create_directories(Folder());
        std::ofstream(Folder() / name, std::ios::binary) << bytes;
    }

    std::string ReadFile(const fs::path& name) const
    {
        std::ifstream file(Folder() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    ScopedStandInRoot mRoot{"BRIMLOW_WIN32_ROOT"};
};

constexpr size_t kLargest = qe::PersistentJsonData::kLargestSectionFile;

// The bytes this process has read from files so far; none where the system does not count them.
std::optional<size_t> BytesRead()
{
    std::ifstream counts("/proc/self/io");
    std::string name;
    size_t value = 0;
    while (counts >> name >> value)
        if (name == "rchar:")
            return value;
    return std::nullopt;
}

// What loading the settings does: the sections' values, or the error's text.
std::string LoadOutcome(const std::string& section)
{
    try {
        const qe::PersistentJsonData settings;
        return settings.GetSection(section).dump();
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST_F(PersistentJsonDataWin, FirstStartMakesTheFolderAndHasNoSections)
{
    {
        qe::PersistentJsonData settings;
        EXPECT_TRUE(fs::is_directory(Folder()));
        EXPECT_TRUE(settings.GetSection("x").is_null());
    }
    EXPECT_TRUE(fs::is_empty(Folder()));
}

// One plug-in lifetime writes, the next reads: each section is a file in text mode.
TEST_F(PersistentJsonDataWin, SectionsOutliveThePluginObject)
{
    const nlohmann::json nested = {{"list", {1, 2.5, "drei"}}, {"flag", true}};
    {
        qe::PersistentJsonData settings;
        settings.SetSection("x", {{"k", 1}});
        settings.SetSection("Größe", nested);
    }
    EXPECT_EQ(ReadFile("x.json"), "{\r\n    \"k\": 1\r\n}");
    EXPECT_TRUE(fs::exists(Folder() / fs::path(u8"Größe.json")));

    qe::PersistentJsonData settings;
    EXPECT_EQ(settings.GetSection("x"), nlohmann::json({{"k", 1}}));
    EXPECT_EQ(settings.GetSection("Größe"), nested);
}

TEST_F(PersistentJsonDataWin, LoadsOnlyJsonFilesAndTheirFirstValue)
{
    WriteFile("a.json", "{\r\n    \"a\": \"ü\"\r\n} trailing text");
    WriteFile("b.txt", "{\"b\": 2}");
    WriteFile("c.JSON", "{\"c\": 3}");
    WriteFile("d.json", "[1,\n2]");
    {
        qe::PersistentJsonData settings;
        EXPECT_EQ(settings.GetSection("a"), nlohmann::json({{"a", "ü"}}));
        EXPECT_EQ(settings.GetSection("d"), nlohmann::json({1, 2}));
        EXPECT_TRUE(settings.GetSection("b").is_null());
        EXPECT_TRUE(settings.GetSection("c").is_null());
    }
    EXPECT_EQ(ReadFile("a.json"), "{\r\n    \"a\": \"ü\"\r\n}") << "written back without the trailing text";
    EXPECT_EQ(ReadFile("d.json"), "[\r\n    1,\r\n    2\r\n]");
    EXPECT_EQ(ReadFile("b.txt"), "{\"b\": 2}");
}

// A section file that cannot be opened (a folder of that name) or holds no JSON value fails the
// load, and with it the store's construction: nothing is written, every file stays as it was.
TEST_F(PersistentJsonDataWin, RefusesWhatItCannotRead)
{
    const struct {
        const char* name;
        const char* text; // null: a folder of that name
        std::string error;
    } cases[] = {
        {"sub.json", nullptr, "\"Failed to open file for reading: " + (FolderAsNamed() / "sub.json").string() + "\""},
        {"broken.json", "{\"k\": ", "[json.exception.parse_error.101]"},
        {"garbage.json", "\x01\xff not json", "[json.exception.parse_error.101]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Folder());
        WriteFile("good.json", "{\"k\":1}");
        if (c.text == nullptr)
            fs::create_directories(Folder() / c.name);
        else
            WriteFile(c.name, c.text);
        try {
            qe::PersistentJsonData settings;
            ADD_FAILURE() << "the load must fail";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        if (c.text == nullptr)
            EXPECT_TRUE(fs::is_directory(Folder() / c.name));
        else
            EXPECT_EQ(ReadFile(c.name), c.text);
        EXPECT_EQ(ReadFile("good.json"), "{\"k\":1}") << "not written back";
        EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 2);
    }
}

// A section file nested deeper than the store can write back fails the load as a file without JSON
// does, in words naming the section, and nothing is written; one at the bound is written back.
TEST_F(PersistentJsonDataWin, SectionNestedTooDeepFailsTheLoadAndKeepsTheFiles)
{
    constexpr int kBound = qe::kDeepestKeptJsonNesting;
    for (const int levels : {kBound, kBound + 1, 100000}) {
        SCOPED_TRACE(levels);
        const std::string text = brimlow::test::NestedArrays(levels);
        WriteFile("deep.json", text);
        WriteFile("other.json", "{\"k\":1}");
        if (levels == kBound) {
            { qe::PersistentJsonData settings; }
            std::string written; // in text mode
            for (const char c : nlohmann::json::parse(text).dump(4))
                written += c == '\n' ? "\r\n" : std::string(1, c);
            EXPECT_EQ(ReadFile("deep.json"), written) << "written back";
            continue;
        }
        ExpectNestingRefusal([] { qe::PersistentJsonData settings; }, "load", "deep");
        EXPECT_EQ(ReadFile("deep.json"), text);
        EXPECT_EQ(ReadFile("other.json"), "{\"k\":1}") << "not written back";
        EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 2);
    }
}

// A section file is read to the end of its first value, and no further than the bound: a value that
// runs past it is refused, in one line naming the file and the bound, and nothing is written; text
// after a value within it, of any length, is not read. A value of the bound's length is written
// back as it was read.
TEST_F(PersistentJsonDataWin, ASectionIsReadToItsFirstValuesEndWithinTheBound)
{
    constexpr size_t kSlack = 4 * 1024 * 1024; // more than a few blocks past the bound
    const std::string atTheBound = "\"" + std::string(kLargest - 2, 'a') + "\"";
    const std::string pastTheBound = "\"" + std::string(kLargest - 1, 'a') + "\"";
    const std::string refused = "Failed to read file: " + (FolderAsNamed() / "s.json").string() +
                                ": its JSON value runs past 16777216 bytes, the most a settings file may hold";
    const struct {
        const char* what;
        std::string text;
        size_t size; // of the file, zeros after the text (a sparse file)
        std::string loaded; // the section's text, or the error
    } cases[] = {
        {"a small value followed by four times the bound", "{\"k\": 1}", 4 * kLargest, R"({"k":1})"},
        {"a value of the bound's length", atTheBound, atTheBound.size(), atTheBound},
        {"a value one byte longer, and more text after it", pastTheBound + std::string(kSlack, 'a'),
         pastTheBound.size() + kSlack, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Folder());
        WriteFile("s.json", c.text);
        fs::resize_file(Folder() / "s.json", c.size);
        const std::optional<size_t> before = BytesRead();
        const std::string loaded = LoadOutcome("s");
        const std::optional<size_t> after = BytesRead();
        EXPECT_NE(loaded.find(c.loaded), std::string::npos) << loaded.substr(0, 200);
        if (before && after) {
            EXPECT_LE(*after - *before, kLargest + kSlack / 4) << "read no further than the bound";
        }
        if (c.loaded == refused || c.size == c.text.size()) {
            EXPECT_TRUE(ReadFile("s.json") == c.text) << "nothing written, or written back as it was";
        }
    }
}

// A section whose text, indented as it is written, would run past the bound is not written, so
// that the store never writes what it could not read back: the save fails as a section that cannot
// be written does, in one line naming the file and the bound, and the file stays as it was.
TEST_F(PersistentJsonDataWin, ASectionWhoseTextWouldRunPastTheBoundIsNotWritten)
{
    const std::string compact = brimlow::test::DeepList(200, 25000); // 50 KB, 20 MB once indented
    WriteFile("big.json", compact);
    {
        qe::PersistentJsonData settings;
        try {
            settings.SaveSections();
            ADD_FAILURE() << "the save must fail";
        } catch (const qe::Exception& e) {
            EXPECT_EQ(e.GetCode(), qe::kErrInternalStructDamaged);
            EXPECT_EQ(e.GetMessageText(), "Failed to write file: " + (FolderAsNamed() / "big.json").string() +
                                              ": its text would run past 16777216 bytes, the most a settings file "
                                              "may hold");
        }
    }
    EXPECT_TRUE(ReadFile("big.json") == compact) << "written";
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1) << "nothing beside it";
}

// The folder of the sections is listed, and each section opened, through the folder that the walk
// to it reached and holds: a folder swapped for a link just after the walk, to a folder of other
// sections, leads nothing there.
TEST_F(PersistentJsonDataWin, TheFolderHeldIsListedAndItsSectionsOpenedThroughIt)
{
    WriteFile("own.json", "{\"own\": 1}");
    const fs::path elsewhere = mRoot.Path() / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "planted.json") << "{\"planted\": 1}";
    std::optional<qe::PersistentJsonData> settings;
    {
        using Call = brimlow::test::NameSwaps::Call;
        // The walk looks at the folder's name, then holds the folder: a second look.
        const brimlow::test::NameSwaps swaps("BrimlowAE", [&](Call call, int number) {
            if (call != Call::Look || number != 2)
                return;
            fs::rename(Folder(), Folder().parent_path() / "moved");
            fs::create_directory_symlink(elsewhere, Folder());
        });
        settings.emplace();
        EXPECT_EQ(swaps.Count(Call::Look), 2) << "no name below the folder held is looked at again";
    }
    EXPECT_TRUE(fs::is_symlink(Folder())) << "swapped";
    EXPECT_EQ(settings->GetSection("own"), nlohmann::json({{"own", 1}}));
    EXPECT_TRUE(settings->GetSection("planted").is_null());
}

// A folder of the sections that cannot be listed fails the load with the file-system library's error.
TEST_F(PersistentJsonDataWin, AFolderThatCannotBeListedFailsWithTheFileSystemsError)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the root user may list any folder";
    WriteFile("x.json", "1");
    fs::permissions(Folder(), fs::perms::owner_write | fs::perms::owner_exec);
    try {
        qe::PersistentJsonData settings;
        ADD_FAILURE() << "the load must fail";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.code(), std::errc::permission_denied);
        EXPECT_NE(std::string(e.what()).find("directory iterator cannot open directory"), std::string::npos) << e.what();
    }
    fs::permissions(Folder(), fs::perms::owner_all);
    EXPECT_EQ(ReadFile("x.json"), "1") << "not written";
}

// Memory that runs out at any allocation of the load in turn, the reading of a section included,
// or of a section's copy, or of a section set, ends it in the shortage (std::bad_alloc) and nothing
// else: what was read or copied of a section, and a value given, is taken apart without
// allocating, where the library's own destruction of a half-built value, or of a value read or
// given, would end the program.
TEST_F(PersistentJsonDataWin, ALoadCopyOrSetWhereMemoryRunsOutGivesTheShortage)
{
    WriteFile("a.json", "[" + brimlow::test::NestedObjects(20) + ", " + brimlow::test::NestedArrays(20) + ", [1, 2]]");
    WriteFile("b.json", "{\"k\": [true, \"a string longer than a short one's room\"]}");
    const auto shortage = [](const std::exception_ptr& thrown, size_t granted) {
        EXPECT_TRUE(brimlow::test::IsTheShortage(thrown)) << "memory running out after " << granted;
    };
    // The settings made are destroyed, and saved, once memory is back.
    brimlow::test::WithMemoryRunningOutAtEachAllocation([] { return std::make_unique<qe::PersistentJsonData>(); },
                                                        shortage);
    qe::PersistentJsonData settings;
    brimlow::test::WithMemoryRunningOutAtEachAllocation(
        [&] { return boundedjson::Document::Holding(settings.GetSection("a")); }, shortage);
    const nlohmann::json given = nlohmann::json::parse(ReadFile("a.json"));
    int sets = 0; // each run sets a section of its own, as the first did, which none set since
    brimlow::test::WithMemoryRunningOutAtEachAllocation(
        [&] {
            const std::string name = "c" + std::to_string(sets++);
            boundedjson::Document value; // made where a shortage takes it apart without allocating
            boundedjson::CopyInto(given, value.Root());
            settings.SetSection(name, value.TakeRoot());
        },
        shortage);
}

// A value too deep to write back is refused when it is set: the section and its file stay as they were.
TEST_F(PersistentJsonDataWin, SettingASectionNestedTooDeepChangesNothing)
{
    WriteFile("x.json", "[1]");
    {
        qe::PersistentJsonData settings;
        const nlohmann::json deep = nlohmann::json::parse(brimlow::test::NestedArrays(qe::kDeepestKeptJsonNesting + 1));
        ExpectNestingRefusal([&] { settings.SetSection("x", deep); }, "set", "x");
        EXPECT_EQ(settings.GetSection("x"), nlohmann::json({1}));
    }
    EXPECT_EQ(ReadFile("x.json"), "[\r\n    1\r\n]");
}

// Each file is written beside itself, flushed to the disk and renamed over it when complete: a write
// or a flush that cannot be made leaves the stored file as it was and reports the file.
TEST_F(PersistentJsonDataWin, FailedWriteKeepsTheStoredFile)
{
    const std::pair<const char*, std::function<void(qe::PersistentJsonData&)>> cases[] = {
        {"a disk too full for the new text",
         [](qe::PersistentJsonData& settings) {
             const brimlow::test::FileSizeLimit limit(1000);
             settings.SaveSections();
         }},
        {"a disk that fails the flush",
         [](qe::PersistentJsonData& settings) {
             const brimlow::test::RecordedDiskCalls failingDisk(EIO);
             settings.SaveSections();
         }},
    };
    for (const auto& [what, save] : cases) {
        SCOPED_TRACE(what);
        WriteFile("x.json", "{\"old\": 1}");
        {
            qe::PersistentJsonData settings;
            settings.SetSection("x", {{"new", std::string(5000, 'x')}});
            try {
                save(settings);
                ADD_FAILURE() << "the write must fail";
            } catch (const qe::Exception& e) {
                const std::string expected = "\"Failed to write file: " + (FolderAsNamed() / "x.json").string() + "\"";
                EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
            }
            EXPECT_EQ(ReadFile("x.json"), "{\"old\": 1}");
            EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1)
                << "nothing beside it";
            settings.SetSection("x", {{"new", 2}});
        }
        EXPECT_EQ(ReadFile("x.json"), "{\r\n    \"new\": 2\r\n}");
        EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);
    }
}

// The file renamed over a section's file is on the disk first: a power cut just after the rename
// leaves the new settings, never an empty file.
TEST_F(PersistentJsonDataWin, ASectionFileIsOnTheDiskBeforeItTakesItsName)
{
    qe::PersistentJsonData settings;
    settings.SetSection("x", {{"k", 1}});
    const brimlow::test::RecordedDiskCalls calls;
    settings.SaveSections();
    EXPECT_TRUE(calls.FlushedBeforeMovedOver(fs::canonical(Folder()) / "x.json"));
}

TEST_F(PersistentJsonDataWin, WithoutApplicationDataFolderNothingLoads)
{
    setenv("BRIMLOW_WIN32_ROOT", "", 1);
    try {
        qe::PersistentJsonData settings;
        FAIL() << "no application-data folder must be an error";
    } catch (const qe::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("\"Failed to get CSIDL_APPDATA directory.\""), std::string::npos)
            << e.what();
    }
}

// A value that cannot be written does not leave the destructor, and does not empty its file.
TEST_F(PersistentJsonDataWin, FailedSaveAtDestructionKeepsTheStoredFile)
{
    WriteFile("bad.json", "{\"old\": 1}");
    {
        qe::PersistentJsonData settings;
        settings.SetSection("bad", std::string("\xff\xfe invalid UTF-8"));
    }
    EXPECT_EQ(ReadFile("bad.json"), "{\"old\": 1}");
}

// A disk too full for a section's file: the earlier file stays whole, nothing is left beside it.
TEST_F(PersistentJsonDataWin, FailedWriteAtDestructionKeepsTheStoredFile)
{
    WriteFile("big.json", "{\"old\": 1}");
    std::optional<qe::PersistentJsonData> settings(std::in_place);
    settings->SetSection("big", std::string(5000, 'x'));
    {
        const brimlow::test::FileSizeLimit limit(1000);
        settings.reset(); // saves the sections
    }
    EXPECT_EQ(ReadFile("big.json"), "{\"old\": 1}");
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);
}

// Each section is written back by replacing its own name, and the folder of the sections is made
// again before, each following a link only where its owner is the user or root: another user's,
// planted once the sections are read, at a section's name or in place of the folder, fails the save
// with the open's or the folder's error and leads nothing elsewhere; the user's own is followed.
TEST_F(PersistentJsonDataWin, ASectionIsWrittenThroughALinkOnlyUnderTheRuleForLinks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user may give a link to another user";
    const fs::path outside = mRoot.Path().parent_path();
    std::ofstream(outside / "victim.json") << "root's own";
    ::chmod((outside / "victim.json").c_str(), 0440);
    fs::create_directory(outside / "victims");
    const auto plantAs = [](const fs::path& link, const fs::path& text, uid_t owner) {
        fs::remove(link);
        fs::create_symlink(text, link);
        ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
    };
    const std::string openFailure =
        "\"Failed to open file for writing: " + (FolderAsNamed() / "x.json").string() + "\"";
    const struct {
        std::string what;
        std::function<void()> plant;
        std::string failure; // a part of the save's error; none: saved
        std::string written; // where the section is found, below the folder's parent
    } cases[] = {
        {"another user's link at the section's name",
         [&] { plantAs(Folder() / "x.json", outside / "victim.json", brimlow::test::kAnotherUser); }, openFailure, ""},
        {"another user's link in place of the folder",
         [&] {
             fs::rename(Folder(), Folder().parent_path() / "moved");
             plantAs(Folder(), outside / "victims", brimlow::test::kAnotherUser);
         },
         "cannot create directories: Permission denied", ""},
        {"the user's own link at the section's name",
         [&] { plantAs(Folder() / "x.json", "../own.json", ::geteuid()); }, "", "own.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Folder().parent_path());
        WriteFile("x.json", "{\"old\": 1}");
        std::string failure;
        {
            qe::PersistentJsonData settings;
            settings.SetSection("x", {{"k", 1}});
            c.plant();
            try {
                settings.SaveSections();
            } catch (const std::exception& e) {
                failure = e.what();
            }
        }
        if (c.failure.empty()) {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(brimlow::test::FileBytes(Folder().parent_path() / c.written), "{\r\n    \"k\": 1\r\n}");
            EXPECT_TRUE(fs::is_symlink(Folder() / "x.json")) << "the link stays";
        } else {
            EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
        }
        EXPECT_EQ(brimlow::test::FileBytes(outside / "victim.json"), "root's own");
        EXPECT_TRUE(fs::is_empty(outside / "victims"));
    }
    struct stat victim {};
    ASSERT_EQ(::stat((outside / "victim.json").c_str(), &victim), 0);
    EXPECT_EQ(victim.st_mode & 07777, 0440u);
}

} // namespace
