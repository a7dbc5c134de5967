// The host's one way of writing a file: beside its target, moved over it once complete.

#include "BrimlowHost/files/ReplacingFile.h"

#include "support/FileSizeLimit.h"
#include "support/HostErrorText.h"
#include "support/LongFileNames.h"
#include "support/PseudoTerminal.h"
#include "support/TempFolder.h"

#include <StandInFiles/PartialFiles.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using brimlow::host::ReplacingFile;
using brimlow::host::WriteWholeFile;
using brimlow::test::HostErrorText;
namespace fs = std::filesystem;

class ReplacingFileTest : public ::testing::Test {
protected:
    brimlow::test::TempFolder mFolder{"brimlow-replacing"};
};

TEST_F(ReplacingFileTest, ReplacesTheTargetKeepingItsPermissions)
{
    const fs::path target = mFolder.Write("a.txt", "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    WriteWholeFile(target, "new text");
    EXPECT_EQ(mFolder.Read(target), "new text");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(mFolder.Names(), std::vector<std::string>{"a.txt"});

    WriteWholeFile(mFolder / "b.txt", "");
    EXPECT_TRUE(fs::is_regular_file(mFolder / "b.txt")) << "an empty file is a file";
}

// Until Commit the target is untouched; a file given up is gone.
TEST_F(ReplacingFileTest, TheTargetChangesOnlyAtCommit)
{
    const fs::path target = mFolder.Write("a.txt", "old");
    {
        ReplacingFile file(target);
        ASSERT_TRUE(file.Write("half", 4));
        EXPECT_EQ(mFolder.Read(target), "old");
        EXPECT_EQ(mFolder.Names().size(), 2u) << "the partial file lies beside the target";
    }
    EXPECT_EQ(mFolder.Read(target), "old");
    EXPECT_EQ(mFolder.Names(), std::vector<std::string>{"a.txt"});

    ReplacingFile file(target);
    file.Write("x", 1);
    EXPECT_EQ(HostErrorText([&] { file.Fail("the encoder failed"); }), target.string() + ": cannot be written: the encoder failed");
    EXPECT_EQ(mFolder.Read(target), "old");
}

// A full disk: the write fails, the old file stays, nothing is left beside it.
TEST_F(ReplacingFileTest, AFailedWriteNamesTheFileAndKeepsTheOldOne)
{
    const fs::path target = mFolder.Write("a.txt", "old");
    std::string text;
    {
        const brimlow::test::FileSizeLimit limit(1000);
        text = HostErrorText([&] { WriteWholeFile(target, std::string(5000, 'x')); });
    }
    EXPECT_EQ(text, target.string() + ": cannot be written: File too large");
    EXPECT_EQ(mFolder.Read(target), "old");
    EXPECT_EQ(mFolder.Names(), std::vector<std::string>{"a.txt"});
}

TEST_F(ReplacingFileTest, WhatCannotBeWrittenSaysWhy)
{
    fs::create_directory(mFolder / "folder");
    const size_t nameMax = brimlow::test::MaxFileNameLength(mFolder.Path());
    const struct {
        fs::path target;
        std::string reason;
    } cases[] = {
        {mFolder / "folder", "Is a directory"},
        {mFolder / "missing" / "a.txt", "No such file or directory"},
        {mFolder / std::string(nameMax + 1, 'a'), "File name too long"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostErrorText([&] { WriteWholeFile(c.target, "x"); }), c.target.string() + ": cannot be written: " + c.reason);
    EXPECT_EQ(mFolder.Names(), std::vector<std::string>{"folder"});
}

// Every name the folder takes can be written: where the target's name and the partial file's
// random ending together are too long, the name is cut before the ending, never inside a UTF-8
// character.
TEST_F(ReplacingFileTest, EveryNameTheFolderTakesCanBeWritten)
{
    const size_t ending = standin::kPartialFileEndingLength;
    const size_t nameMax = brimlow::test::MaxFileNameLength(mFolder.Path());
    for (const auto& c : brimlow::test::LongFileNames(nameMax, ending)) {
        SCOPED_TRACE(c.name.size());
        {
            ReplacingFile file(mFolder / c.name);
            ASSERT_TRUE(file.Write("whole", 5));
            const std::vector<std::string> names = mFolder.Names();
            ASSERT_EQ(names.size(), 1u);
            const std::string& partial = names.front();
            EXPECT_EQ(partial.size(), c.partialLength);
            EXPECT_TRUE(brimlow::test::BeginsAsTheTarget(partial, c.name, ending)) << partial;
            const standin::PartialFileOwner self = standin::ThisProcessAsOwner();
            EXPECT_TRUE(standin::IsPartialFileNameOf(partial, c.name, nameMax, self)) << partial;
            file.Commit();
        }
        EXPECT_EQ(mFolder.Read(c.name), "whole");
        fs::remove(mFolder / c.name);
    }
}

// A device or a pipe is written in place: moving a file over a terminal would replace the device.
TEST_F(ReplacingFileTest, ADeviceIsWrittenInPlace)
{
    const brimlow::test::PseudoTerminal terminal;
    WriteWholeFile(terminal.Path(), "on the terminal");
    EXPECT_EQ(terminal.Read(15), "on the terminal");
    EXPECT_TRUE(fs::is_character_file(terminal.Path()));

    const fs::path pipe = mFolder / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] { read = mFolder.Read(pipe); });
    WriteWholeFile(pipe, "through the pipe");
    reader.join();
    EXPECT_EQ(read, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// A link stays a link: the file it names is replaced.
TEST_F(ReplacingFileTest, ALinkIsFollowed)
{
    const fs::path file = mFolder.Write("real.txt", "old");
    fs::create_symlink(file, mFolder / "link.txt");
    WriteWholeFile(mFolder / "link.txt", "new");
    EXPECT_TRUE(fs::is_symlink(mFolder / "link.txt"));
    EXPECT_EQ(mFolder.Read(file), "new");
}

// Two writers of one target never share a partial file: the target is one of the two, whole.
TEST_F(ReplacingFileTest, TwoWritersOfOneTargetLeaveOneWholeFile)
{
    const fs::path target = mFolder / "a.txt";
    const std::string first(300000, 'a');
    const std::string second(200000, 'b');
    ReplacingFile one(target);
    ReplacingFile two(target);
    ASSERT_TRUE(one.Write(first.data(), first.size() / 2));
    ASSERT_TRUE(two.Write(second.data(), second.size()));
    ASSERT_TRUE(one.Write(first.data(), first.size() / 2));
    two.Commit();
    EXPECT_EQ(mFolder.Read(target), second);
    one.Commit();
    EXPECT_EQ(mFolder.Read(target), first);
    EXPECT_EQ(mFolder.Names(), std::vector<std::string>{"a.txt"});
}

} // namespace
