// The plug-in's way of writing a file: beside its target, renamed over it once complete.

#include "PluginBase/Misc/ReplacingFile.h"

#include "support/DiskCalls.h"
#include "support/FileSizeLimit.h"
#include "support/LinkedTargets.h"
#include "support/LongFileNames.h"
#include "support/PseudoTerminal.h"
#include "support/TempFolder.h"

#include <StandInFiles/PartialFiles.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Writes the text where the file says, as its writers do; whether the writes and the close succeeded.
bool WriteText(const qe::ReplacingFile& file, const std::string& text)
{
    std::FILE* stream = std::fopen(file.GetPath().c_str(), "wb");
    if (stream == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fclose(stream) == 0 && written;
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
// after leaves the old file or the new, never an empty one. A flush that fails is the commit's
// error, and the target stays as it was.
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
        ASSERT_TRUE(WriteText(file, "newer"));
        EXPECT_EQ(file.Commit(), std::error_code(EIO, std::generic_category()));
    }
    EXPECT_EQ(mFolder.Read("a.txt"), "new");
    EXPECT_EQ(mFolder.Names(), Names{"a.txt"});
}

// A full disk, for the whole life of the file: the write at the file's path fails part way, the
// writer gives up, and the file removes what the write left beside the target, which stays as it was.
TEST_F(PluginReplacingFileTest, AFailedWriteKeepsTheOldFile)
{
    const fs::path target = mFolder.Write("a.txt", "old");
    {
        const brimlow::test::FileSizeLimit limit(1000);
        const qe::ReplacingFile file(target);
        EXPECT_FALSE(WriteText(file, std::string(5000, 'x')));
        EXPECT_EQ(file.GetPath().parent_path(), target.parent_path());
        EXPECT_EQ(fs::file_size(file.GetPath()), 1000u) << "the part the disk took";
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
            errno = 0;
            EXPECT_EQ(WriteText(file, "new"), c.error == 0);
            EXPECT_EQ(errno, c.error);
            if (c.error == 0) {
                EXPECT_EQ(file.Commit(), std::error_code());
                EXPECT_EQ(mFolder.Read(c.written), "new");
            }
        }
        EXPECT_EQ(brimlow::test::ChangedLinksAndPartialFiles(mFolder.Path(), c), Names{});
    }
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
        const std::string partial = file.GetPath().filename().string();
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

    const qe::ReplacingFile tooLong(mFolder / std::string(nameMax + 1, 'e'));
    EXPECT_EQ(std::fopen(tooLong.GetPath().c_str(), "wb"), nullptr);
    EXPECT_EQ(errno, ENAMETOOLONG);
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

} // namespace
