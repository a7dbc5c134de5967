// The host's one way of writing a file: beside its target, moved over it once complete.

#include "BrimlowHost/files/ReplacingFile.h"

#include "platform/files/LockTakers.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"
#include "support/HostErrorText.h"
#include "support/LinkedTargets.h"
#include "support/LongFileNames.h"
#include "support/PlantedTargets.h"
#include "support/PseudoTerminal.h"
#include "support/TempFolder.h"

#include <StandInFiles/PartialFiles.h>

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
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

// A link stays a link: the file it names is written, made where it does not exist yet, each link
// of a chain followed from its own folder. Where no file can be made (a loop, a missing folder) the
// write is refused, and so is the look before it, and the link stays.
TEST_F(ReplacingFileTest, ALinkIsFollowed)
{
    for (const auto& c : brimlow::test::LinkedTargets(mFolder.Path())) {
        const fs::path link = brimlow::test::MakeLinks(mFolder.Path(), c);
        SCOPED_TRACE(link.filename().string());
        const std::string refusal = c.error != 0 ? link.string() + ": cannot be written: " + std::strerror(c.error) : "";
        EXPECT_EQ(HostErrorText([&] { brimlow::host::CheckWritable(link); }), refusal);
        EXPECT_EQ(HostErrorText([&] { WriteWholeFile(link, "new"); }), refusal);
        if (c.error == 0) {
            EXPECT_EQ(mFolder.Read(c.written), "new");
        }
        EXPECT_EQ(brimlow::test::ChangedLinksAndPartialFiles(mFolder.Path(), c), std::vector<std::string>{});
    }
}

// Makes renameat2 with flags fail in this process as on a file system whose rename cannot refuse
// to replace (EINVAL, as some network file systems answer); whether it could.
bool RefuseRenameFlags()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Two new files of one name, both made and paused before their commits, then committed one after
// the other: whether the second is refused and the first is whole at the target, with no partial
// file left.
bool OneOfTwoNewFilesWins(const brimlow::test::TempFolder& folder, const fs::path& target)
{
    using brimlow::host::ExistingFile;
    {
        ReplacingFile first(target, ExistingFile::Refused);
        ReplacingFile second(target, ExistingFile::Refused);
        if (!first.Write("first", 5) || !second.Write("second", 6))
            return false;
        second.Commit();
        if (HostErrorText([&] { first.Commit(); }) != target.string() + " exists already")
            return false;
    }
    const std::vector<std::string> names = folder.Names();
    return folder.Read(target) == "second" &&
           std::none_of(names.begin(), names.end(), [](const std::string& name) { return name.ends_with(".saving"); });
}

// A new file never replaces one: any name in its place, a dangling link or a folder too, is refused
// before anything is made and again when the file is moved into place, so that of two writers
// paused between their partial files and their commits exactly one wins, and a writer that
// replaces may still write over the new file afterwards.
TEST_F(ReplacingFileTest, ANewFileNeverReplacesOne)
{
    using brimlow::host::ExistingFile;
    mFolder.Write("file.json", "earlier");
    fs::create_symlink("nowhere.json", mFolder / "dangling.json");
    fs::create_symlink("file.json", mFolder / "linked.json");
    fs::create_directory(mFolder / "folder.json");
    ASSERT_EQ(::mkfifo((mFolder / "pipe.json").c_str(), 0600), 0);
    const std::vector<std::string> names = mFolder.Names();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fs::path target = mFolder / name;
        const std::string refusal = target.string() + " exists already";
        EXPECT_EQ(HostErrorText([&] { brimlow::host::CheckWritable(target, ExistingFile::Refused); }), refusal);
        EXPECT_EQ(HostErrorText([&] { WriteWholeFile(target, "new", ExistingFile::Refused); }), refusal);
        EXPECT_EQ(mFolder.Names(), names);
    }
    EXPECT_EQ(mFolder.Read("file.json"), "earlier");
    std::error_code noLink;
    EXPECT_EQ(fs::read_symlink(mFolder / "dangling.json", noLink), "nowhere.json");

    const fs::path target = mFolder / "s.json";
    EXPECT_TRUE(OneOfTwoNewFilesWins(mFolder, target));
    fs::remove(target);
    brimlow::test::ChildProcess renameCannotRefuse([&] { return RefuseRenameFlags() && OneOfTwoNewFilesWins(mFolder, target); });
    renameCannotRefuse.Go();
    EXPECT_TRUE(renameCannotRefuse.Wait()) << "where rename cannot refuse to replace";
    fs::remove(target);
    // Beside a writer that replaces: the new file is refused once the other is in place, and replaced
    // when it came first.
    for (const bool newFirst : {false, true}) {
        SCOPED_TRACE(newFirst ? "the new file first" : "the replacing one first");
        {
            ReplacingFile fresh(target, ExistingFile::Refused);
            ASSERT_TRUE(fresh.Write("new", 3));
            if (newFirst)
                fresh.Commit();
            WriteWholeFile(target, "saved");
            if (!newFirst) {
                EXPECT_EQ(HostErrorText([&] { fresh.Commit(); }), target.string() + " exists already");
            }
        }
        EXPECT_EQ(mFolder.Read(target), "saved");
        fs::remove(target);
    }
    EXPECT_EQ(mFolder.Names(), names) << "no partial file is left";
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

// In a folder that other users may write, a link of another user's, at the name or in place of a
// folder on the way, and a named pipe of theirs are refused, by the look before the work and by the
// write, naming them and their owner, and nothing is written anywhere; the user's own links and
// pipes and root's are followed and written as before; a file of the user's own is replaced by one
// of its permission bits, another user's (a set-user-ID file, one every user may write) by one of a
// new file's mode.
TEST_F(ReplacingFileTest, InASharedFolderOnlyTheRuleForLinksLeadsAWrite)
{
    if (const std::string why = brimlow::test::SharedFolder::WhyNot(); !why.empty())
        GTEST_SKIP() << why;
    brimlow::test::SharedFolder shared;
    for (const brimlow::test::PlantedTarget& planted : shared.Plant()) {
        SCOPED_TRACE(planted.what);
        const fs::path target = shared / planted.target;
        const auto write = [&] {
            const std::string looked = HostErrorText([&] { brimlow::host::CheckWritable(target); });
            const std::string written = HostErrorText([&] { WriteWholeFile(target, "new"); });
            return looked == written ? written : "the look said \"" + looked + "\", the write \"" + written + "\"";
        };
        const uid_t other = brimlow::test::kAnotherUser;
        const mode_t umask = ::umask(brimlow::test::kWritersUmask);
        const std::string said = planted.byAnotherUser
                                     ? brimlow::test::AnsweredAs({other, other, {other}}, brimlow::test::kWritersUmask, write)
                                     : write();
        ::umask(umask);
        if (planted.refused) {
            EXPECT_EQ(said, target.string() + ": cannot be written: " + shared.Refusal(planted));
            continue;
        }
        EXPECT_EQ(said, "");
        EXPECT_EQ(shared.Written(planted), "new");
        if (planted.mode != 0) {
            EXPECT_EQ(shared.Mode(planted), planted.mode);
        }
    }
    EXPECT_EQ(shared.Amiss(), std::vector<std::string>{});
}

// What another user does while the host writes, in a folder every user may write: a folder on the
// way swapped for a link after the walk, or the partial file's name taken by a link to a file of
// root's once the writes are done. The file is written and moved through the folder held, and the
// link leads nothing elsewhere: the victim keeps its bytes and its mode.
TEST_F(ReplacingFileTest, ALinkSwappedInWhileTheFileIsWrittenLeadsItNowhereElse)
{
    if (const std::string why = brimlow::test::SharedFolder::WhyNot(); !why.empty())
        GTEST_SKIP() << why;
    using brimlow::test::SharedFolder;
    const struct {
        std::string what;
        std::function<void(const SharedFolder&)> swap;
        std::string written; // where the file is found after the commit; none: taken by the swap
    } cases[] = {
        {"a folder on the way",
         [](const SharedFolder& shared) {
             fs::rename(shared / "sub", shared / "moved");
             fs::create_symlink("victims", shared / "sub");
             ASSERT_EQ(::lchown((shared / "sub").c_str(), brimlow::test::kAnotherUser, 0), 0);
         },
         "moved/out.txt"},
        {"the partial file's name",
         [](const SharedFolder& shared) {
             std::vector<fs::path> partial;
             for (const auto& entry : fs::directory_iterator(shared / "sub"))
                 partial.push_back(entry.path());
             ASSERT_EQ(partial.size(), 1u);
             fs::create_symlink(shared / "victim.txt", shared / "swapped");
             ASSERT_EQ(::lchown((shared / "swapped").c_str(), brimlow::test::kAnotherUser, 0), 0);
             fs::rename(shared / "swapped", partial.front());
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SharedFolder shared(0777);
        fs::create_directory(shared / "sub");
        ::chmod((shared / "sub").c_str(), 0777);
        {
            ReplacingFile file(shared / "sub" / "out.txt");
            ASSERT_TRUE(file.Write("new", 3));
            c.swap(shared);
            EXPECT_EQ(HostErrorText([&] { file.Commit(); }), "");
        }
        if (!c.written.empty()) {
            EXPECT_EQ(shared.Read(c.written), "new");
        }
        EXPECT_EQ(shared.Amiss(), std::vector<std::string>{});
        for (const std::string folder : {"sub", "moved"}) {
            std::error_code none;
            for (const auto& entry : fs::directory_iterator(shared / folder, none))
                EXPECT_FALSE(entry.path().native().ends_with(".saving")) << entry.path();
        }
    }
}

} // namespace
