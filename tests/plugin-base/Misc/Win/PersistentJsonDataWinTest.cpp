#include "PluginBase/Misc/PersistentJsonData.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Misc/JsonMember.h"

#include "../NestingRefusal.h"
#include "../ScopedStandInRoot.h"
#include "support/AnotherUsersFile.h"
#include "support/DiskCalls.h"
#include "support/FileSizeLimit.h"
#include "support/NestedJson.h"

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
#include <optional>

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
