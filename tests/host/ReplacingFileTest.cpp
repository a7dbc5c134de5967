// The host's one way of writing a file: beside its target, moved over it once complete.

#include "BrimlowHost/Error.h"
#include "BrimlowHost/ReplacingFile.h"

#include "support/FileSizeLimit.h"
#include "support/PseudoTerminal.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using brimlow::host::Error;
using brimlow::host::ReplacingFile;
using brimlow::host::WriteWholeFile;
namespace fs = std::filesystem;

std::string ErrorText(const std::function<void()>& write)
{
    try {
        write();
    } catch (const Error& error) {
        return error.what();
    }
    return "";
}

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
    EXPECT_EQ(ErrorText([&] { file.Fail("the encoder failed"); }), target.string() + ": cannot be written: the encoder failed");
    EXPECT_EQ(mFolder.Read(target), "old");
}

// A full disk: the write fails, the old file stays, nothing is left beside it.
TEST_F(ReplacingFileTest, AFailedWriteNamesTheFileAndKeepsTheOldOne)
{
    const fs::path target = mFolder.Write("a.txt", "old");
    std::string text;
    {
        const brimlow::test::FileSizeLimit limit(1000);
        text = ErrorText([&] { WriteWholeFile(target, std::string(5000, 'x')); });
    }
    EXPECT_EQ(text, target.string() + ": cannot be written: File too large");
    EXPECT_EQ(mFolder.Read(target), "old");
    EXPECT_EQ(mFolder.Names(), std::vector<std::string>{"a.txt"});
}

TEST_F(ReplacingFileTest, WhatCannotBeWrittenSaysWhy)
{
    fs::create_directory(mFolder / "folder");
    const struct {
        fs::path target;
        std::string reason;
    } cases[] = {
        {mFolder / "folder", "Is a directory"},
        {mFolder / "missing" / "a.txt", "No such file or directory"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText([&] { WriteWholeFile(c.target, "x"); }), c.target.string() + ": cannot be written: " + c.reason);
    EXPECT_EQ(mFolder.Names(), std::vector<std::string>{"folder"});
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

// Two threads create and drop partial files without end while a third, with the termination
// signals open to it as a library's thread may have them, sends the process SIGTERM. Whichever
// thread the signal reaches, no partial file survives, and the process ends by the signal.
[[noreturn]] void WriteUntilTerminated(const fs::path& target, std::chrono::microseconds delay)
{
    brimlow::host::RemovePartialFilesOnSignals();
    for (int writer = 0; writer < 2; ++writer)
        std::thread([target] {
            for (;;) {
                ReplacingFile file(target);
                file.Write("x", 1);
            }
        }).detach();
    std::thread([delay] {
        sigset_t open;
        sigemptyset(&open);
        sigaddset(&open, SIGTERM);
        pthread_sigmask(SIG_UNBLOCK, &open, nullptr);
        std::this_thread::sleep_for(delay);
        ::kill(::getpid(), SIGTERM);
        for (;;)
            ::pause();
    }).detach();
    for (;;)
        ::pause();
}

TEST_F(ReplacingFileTest, ASignalLeavesNoPartialFileWhicheverThreadTakesIt)
{
    for (int round = 1; round <= 20; ++round) {
        EXPECT_EXIT(WriteUntilTerminated(mFolder / "a.txt", std::chrono::microseconds(300 * round)),
                    ::testing::KilledBySignal(SIGTERM), "")
            << "round " << round;
        ASSERT_EQ(mFolder.Names(), std::vector<std::string>{}) << "round " << round;
    }
}

} // namespace
