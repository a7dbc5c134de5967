// The plug-in's way of writing a file: beside its target, renamed over it once complete.

#include "PluginBase/Misc/ReplacingFile.h"

#include "platform/files/LockTakers.h"
#include "support/AnotherUsersProcess.h"
#include "support/DiskCalls.h"
#include "support/FileSizeLimit.h"
#include "support/LinkedTargets.h"
#include "support/LongFileNames.h"
#include "support/PlantedTargets.h"
#include "support/PseudoTerminal.h"
#include "support/TempFolder.h"

#include <StandInFiles/PartialFiles.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Writes the text through the file and closes it, as its writers do; whether the writes and the
// close succeeded.
bool WriteText(qe::ReplacingFile& file, const std::string& text)
{
    return !file.Write(text.data(), text.size()) && !file.Close();
}

// The partial files in the folder.
Names PartialFiles(const brimlow::test::TempFolder& folder)
{
    Names partial = folder.Names();
    std::erase_if(partial, [](const std::string& name) { return !name.ends_with(".saving"); });
    return partial;
}

class PluginReplacingFileTest : public ::testing::Test {
protected:
    brimlow::test::TempFolder mFolder{"plugin-replacing"};
};

// The target changes at Commit, not before, and keeps its permissions.
TEST_F(PluginReplacingFileTest, ReplacesTheTargetKeepingItsPermissions)
{
    const fs::path target = mFolder.Write("a.txt", "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    qe::ReplacingFile file(target);
    ASSERT_TRUE(WriteText(file, "new text"));
    EXPECT_EQ(mFolder.Read("a.txt"), "old");
    EXPECT_EQ(file.Commit(), std::error_code());
    EXPECT_EQ(mFolder.Read("a.txt"), "new text");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(mFolder.Names(), Names{"a.txt"});
}

// The file is on the disk before it takes the target's name, so that a crash or a power cut just
// after leaves the old file or the new, never an empty one. A flush that fails is the close's
// error, and the commit's, and the target stays as it was.
TEST_F(PluginReplacingFileTest, TheFileIsOnTheDiskBeforeItTakesTheTargetsName)
{
    const fs::path target = fs::canonical(mFolder.Path()) / "a.txt";
    mFolder.Write("a.txt", "old");
    {
        const brimlow::test::RecordedDiskCalls calls;
        qe::ReplacingFile file(target);
        ASSERT_TRUE(WriteText(file, "new"));
        EXPECT_EQ(file.Commit(), std::error_code());
        EXPECT_TRUE(calls.FlushedBeforeMovedOver(target));
    }
    {
        const brimlow::test::RecordedDiskCalls failingDisk(EIO);
        qe::ReplacingFile file(target);
        ASSERT_FALSE(file.Write("newer", 5));
        EXPECT_EQ(file.Close(), std::error_code(EIO, std::generic_category()));
        EXPECT_EQ(file.Commit(), std::error_code(EIO, std::generic_category()));
    }
    EXPECT_EQ(mFolder.Read("a.txt"), "new");
    EXPECT_EQ(mFolder.Names(), Names{"a.txt"});
}

// A full disk, for the whole life of the file: a write fails part way, the writer gives up, and the
// file removes what the write left beside the target, which stays as it was.
TEST_F(PluginReplacingFileTest, AFailedWriteKeepsTheOldFile)
{
    const fs::path target = mFolder.Write("a.txt", "old");
    {
        const brimlow::test::FileSizeLimit limit(1000);
        qe::ReplacingFile file(target);
        EXPECT_EQ(file.Write(std::string(5000, 'x').data(), 5000), std::error_code(EFBIG, std::generic_category()));
        EXPECT_EQ(file.Commit(), std::error_code(EFBIG, std::generic_category())) << "the write's error";
        const Names partial = PartialFiles(mFolder);
        ASSERT_EQ(partial.size(), 1u) << "beside the target";
        EXPECT_EQ(fs::file_size(mFolder / partial.front()), 1000u) << "the part the disk took";
        EXPECT_EQ(mFolder.Read("a.txt"), "old");
    }
    EXPECT_EQ(mFolder.Read("a.txt"), "old");
    EXPECT_EQ(mFolder.Names(), Names{"a.txt"});
}

// A device is written in place: moving a file over a terminal would replace the device.
TEST_F(PluginReplacingFileTest, ADeviceIsWrittenInPlace)
{
    const brimlow::test::PseudoTerminal terminal;
    qe::ReplacingFile file(terminal.Path());
    ASSERT_TRUE(WriteText(file, "on the terminal"));
    EXPECT_EQ(file.Commit(), std::error_code());
    EXPECT_EQ(terminal.Read(15), "on the terminal");
    EXPECT_TRUE(fs::is_character_file(terminal.Path()));
}

// A link stays a link: the file it names is written, made where it does not exist yet, each link of
// a chain followed from its own folder. Where no file can be made there (a loop, a missing folder)
// the open fails as the system's would, and the link stays.
TEST_F(PluginReplacingFileTest, ALinkIsFollowed)
{
    for (const auto& c : brimlow::test::LinkedTargets(mFolder.Path())) {
        const fs::path link = brimlow::test::MakeLinks(mFolder.Path(), c);
        SCOPED_TRACE(link.filename().string());
        {
            qe::ReplacingFile file(link);
            EXPECT_EQ(file.GetOpenError().value(), c.error);
            EXPECT_EQ(WriteText(file, "new"), c.error == 0);
            if (c.error == 0) {
                EXPECT_EQ(file.Commit(), std::error_code());
                EXPECT_EQ(mFolder.Read(c.written), "new");
            }
        }
        EXPECT_EQ(brimlow::test::ChangedLinksAndPartialFiles(mFolder.Path(), c), Names{});
    }
}

// A link on procfs is the system's own, which no user can plant: it leads a write whoever procfs says
// owns it (another user's process; in a user namespace, the whole machine's root).
TEST_F(PluginReplacingFileTest, TheSystemsLinksOnProcfsLeadAWrite)
{
    const brimlow::test::AnotherUsersProcess process(mFolder.Path());
    if (const std::string why = process.WhyNot(); !why.empty())
        GTEST_SKIP() << why;
    qe::ReplacingFile file(process.WorkingFolder() / "out.txt");
    ASSERT_EQ(file.GetOpenError(), std::error_code());
    ASSERT_TRUE(WriteText(file, "new"));
    EXPECT_EQ(file.Commit(), std::error_code());
    EXPECT_EQ(mFolder.Read("out.txt"), "new");
}

// Every name the folder takes can be written: where the target's name and the partial file's
// random ending together are too long, the name is cut before the ending, never inside a UTF-8
// character. A target whose own name is too long cannot be opened, as the target could not.
TEST_F(PluginReplacingFileTest, EveryNameTheFolderTakesCanBeWritten)
{
    const size_t nameMax = brimlow::test::MaxFileNameLength(mFolder.Path());
    const size_t ending = standin::kPartialFileEndingLength;
    for (const auto& c : brimlow::test::LongFileNames(nameMax, ending)) {
        SCOPED_TRACE(c.name.size());
        const fs::path target = mFolder / c.name;
        qe::ReplacingFile file(target);
        const Names made = PartialFiles(mFolder);
        ASSERT_EQ(made.size(), 1u);
        const std::string& partial = made.front();
        EXPECT_EQ(partial.size(), c.partialLength);
        EXPECT_TRUE(brimlow::test::BeginsAsTheTarget(partial, c.name, ending)) << partial;
        // The form the host takes for this process's own partial files, which it removes when it is
        // interrupted.
        const standin::PartialFileOwner self = standin::ThisProcessAsOwner();
        EXPECT_TRUE(standin::IsPartialFileNameOf(partial, c.name, nameMax, self)) << partial;
        ASSERT_TRUE(WriteText(file, "whole"));
        EXPECT_EQ(file.Commit(), std::error_code());
        EXPECT_EQ(mFolder.Read(c.name), "whole");
        fs::remove(target);
    }
    EXPECT_EQ(mFolder.Names(), Names{});

    qe::ReplacingFile tooLong(mFolder / std::string(nameMax + 1, 'e'));
    EXPECT_EQ(tooLong.GetOpenError(), std::error_code(ENAMETOOLONG, std::generic_category()));
    EXPECT_EQ(tooLong.Commit(), tooLong.GetOpenError());
    EXPECT_EQ(mFolder.Names(), Names{});
}

// Two writers of one target never share a partial file: the target is one of the two, whole.
TEST_F(PluginReplacingFileTest, TwoWritersOfOneTargetLeaveOneWholeFile)
{
    const fs::path target = mFolder / "a.txt";
    const std::string first(300000, 'a');
    const std::string second(200000, 'b');
    qe::ReplacingFile one(target);
    qe::ReplacingFile two(target);
    ASSERT_TRUE(WriteText(one, first));
    ASSERT_TRUE(WriteText(two, second));
    EXPECT_EQ(two.Commit(), std::error_code());
    EXPECT_EQ(mFolder.Read("a.txt"), second);
    EXPECT_EQ(one.Commit(), std::error_code());
    EXPECT_EQ(mFolder.Read("a.txt"), first);
    EXPECT_EQ(mFolder.Names(), Names{"a.txt"});
}

// Text mode stores each line feed after a carriage return, as the C runtime's on Windows.
TEST_F(PluginReplacingFileTest, TextModeStoresLineFeedsAfterCarriageReturns)
{
    qe::ReplacingFile file(mFolder / "a.json", qe::ReplacingFile::Mode::Text);
    ASSERT_FALSE(file.Write("{\n    \"k\": 1", 12));
    ASSERT_FALSE(file.Write("\n}", 2));
    EXPECT_EQ(file.Commit(), std::error_code());
    EXPECT_EQ(mFolder.Read("a.json"), "{\r\n    \"k\": 1\r\n}");
}

// In a folder that other users may write, a link of another user's, at the name or in place of a
// folder on the way, and a named pipe of theirs fail the open as the system fails a link its own rule
// refuses, and nothing is written anywhere; the user's own links and pipes and root's are followed
// and written as before; a file of the user's own is replaced by one of its permission bits, another
// user's (a set-user-ID file, one every user may write) by one of a new file's mode.
TEST_F(PluginReplacingFileTest, InASharedFolderOnlyTheRuleForLinksLeadsAWrite)
{
    if (const std::string why = brimlow::test::SharedFolder::WhyNot(); !why.empty())
        GTEST_SKIP() << why;
    brimlow::test::SharedFolder shared;
    for (const brimlow::test::PlantedTarget& planted : shared.Plant()) {
        SCOPED_TRACE(planted.what);
        const auto write = [&] {
            qe::ReplacingFile file(shared / planted.target);
            const std::error_code error = file.GetOpenError() ? file.GetOpenError() : file.Write("new", 3);
            return (error ? error : file.Commit()).message();
        };
        const uid_t other = brimlow::test::kAnotherUser;
        const mode_t umask = ::umask(brimlow::test::kWritersUmask);
        const std::string said = planted.byAnotherUser
                                     ? brimlow::test::AnsweredAs({other, other, {other}}, brimlow::test::kWritersUmask, write)
                                     : write();
        ::umask(umask);
        if (planted.refused) {
            EXPECT_EQ(said, std::strerror(EACCES));
            continue;
        }
        EXPECT_EQ(said, std::error_code().message());
        EXPECT_EQ(shared.Written(planted), "new");
        if (planted.mode != 0) {
            EXPECT_EQ(shared.Mode(planted), planted.mode);
        }
    }
    EXPECT_EQ(shared.Amiss(), Names{});
}

// What another user does while the plug-in writes, in a folder every user may write: the partial
// file's name taken by a link to a file of root's once the writes are done, or a folder on the way
// swapped for a link after the walk. The file is written, given its mode and moved through what was
// held, and the link leads nothing elsewhere: the victim keeps its bytes and its mode.
TEST_F(PluginReplacingFileTest, ALinkSwappedInWhileTheFileIsWrittenLeadsItNowhereElse)
{
    if (const std::string why = brimlow::test::SharedFolder::WhyNot(); !why.empty())
        GTEST_SKIP() << why;
    const struct {
        std::string what;
        std::string target;
        std::function<void(const brimlow::test::SharedFolder&)> swap;
        std::string written; // where the file is found after the commit; none: taken by the swap
    } cases[] = {
        {"the partial file's name", "set-id.txt",
         [](const brimlow::test::SharedFolder& shared) {
             const Names partial = PartialFiles(shared.Folder());
             ASSERT_EQ(partial.size(), 1u);
             fs::create_symlink(shared / "victim.txt", shared / "swapped");
             ASSERT_EQ(::lchown((shared / "swapped").c_str(), brimlow::test::kAnotherUser, 0), 0);
             fs::rename(shared / "swapped", shared / partial.front());
         },
         ""},
        {"a folder on the way", "sub/out.txt",
         [](const brimlow::test::SharedFolder& shared) {
             fs::rename(shared / "sub", shared / "moved");
             fs::create_symlink("victims", shared / "sub");
             ASSERT_EQ(::lchown((shared / "sub").c_str(), brimlow::test::kAnotherUser, 0), 0);
         },
         "moved/out.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        brimlow::test::SharedFolder shared(0777);
        shared.Plant();
        fs::create_directory(shared / "sub");
        qe::ReplacingFile file(shared / c.target);
        ASSERT_EQ(file.GetOpenError(), std::error_code());
        ASSERT_EQ(file.Write("new", 3), std::error_code());
        c.swap(shared);
        EXPECT_EQ(file.Commit(), std::error_code());
        if (!c.written.empty()) {
            EXPECT_EQ(shared.Read(c.written), "new");
        }
        EXPECT_EQ(shared.Amiss(), Names{});
        struct stat written {};
        EXPECT_EQ(::stat((shared / c.target).c_str(), &written) == 0 ? written.st_mode & (S_ISUID | S_ISGID) : 0, 0u)
            << "no set-ID file at the target";
    }
}

} // namespace
