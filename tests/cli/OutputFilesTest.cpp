// What the program writes, on a full disk and when a write stops halfway: the earlier file
// stays whole, no partial file is left at the target, and a failure says which file and why.

#include "RunProgram.h"
#include "TorusProject.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using brimlow::test::ProgramRun;
using brimlow::test::RunProgram;

const std::string kSample = std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply";
const std::string kEarlier = "an earlier file";

// Files may not grow at all, and a write past the limit fails instead of raising SIGXFSZ.
const std::string kFullDisk = "trap '' XFSZ; ulimit -f 0; ";

class OutputFilesTest : public ::testing::Test {
protected:
    brimlow::test::TempFolder mDir{"brimlow-output"};
};

TEST_F(OutputFilesTest, AFullDiskFailsNamingTheFileAndKeepsTheEarlierOne)
{
    const struct {
        std::string arguments; // FILE stands for the output
        std::string file;
        std::string message;
        std::string success;   // what the command prints when it succeeds; render and text print nothing
        bool earlier = true;   // an earlier file lies at the target
    } cases[] = {
        {"render --size 64x30 -o FILE", "frame.png", "brimlow render: FILE: cannot be written: File too large", ""},
        {"render --size 16x8 --depth 32 -o FILE", "frame.exr", "brimlow render: FILE: cannot be written: File too large",
         ""},
        {"text Hi -o FILE", "text.png", "brimlow text: FILE: cannot be written: File too large", ""},
        {"ui --panel FILE --overlay " + (mDir / "overlay.png").string(), "panel.png",
         "brimlow ui: FILE: cannot be written: File too large", "wrote FILE"},
        {"project new FILE", "new.json", "brimlow project new: FILE: cannot be written: File too large", "wrote FILE",
         false},
        {"export " + kSample + " -o FILE", "scene.ply", "Failed to write file \"FILE\": File too large",
         "The scene has been successfully exported."},
    };
    const auto withFile = [](std::string text, const std::filesystem::path& file) {
        if (const size_t at = text.find("FILE"); at != std::string::npos)
            text.replace(at, 4, file.string());
        return text;
    };
    // The effect's settings stored before the disk filled, which then change nothing: the failure is
    // the run's only one.
    ASSERT_EQ(brimlow::test::RunProgram("info").exitCode, 0);
    for (const auto& c : cases) {
        const std::filesystem::path file = mDir / c.file;
        SCOPED_TRACE(c.arguments);
        if (c.earlier)
            mDir.Write(c.file, kEarlier);
        const ProgramRun run = brimlow::test::RunProgramAfter(kFullDisk, withFile(c.arguments, file));
        EXPECT_EQ(run.exitCode, 1) << run.output;
        const std::string message = withFile(c.message, file);
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        if (c.success.empty())
            EXPECT_EQ(run.output, message + "\n") << "the failure alone";
        else
            EXPECT_EQ(run.output.find(withFile(c.success, file)), std::string::npos) << "no success is reported";
        if (c.earlier) {
            EXPECT_EQ(mDir.Read(file), kEarlier);
        }
        EXPECT_EQ(mDir.Names(), c.earlier ? std::vector<std::string>{c.file} : std::vector<std::string>{})
            << "no partial file is left";
        std::filesystem::remove(file);
    }
}

// Stopped in the middle of a write by the file-size limit, whose signal the program ignores: the
// write fails, and the target is the earlier file.
TEST_F(OutputFilesTest, AWriteStoppedHalfwayLeavesTheEarlierFile)
{
    const std::filesystem::path file = mDir.Write("torus.png", kEarlier);
    const ProgramRun run = brimlow::test::RunProgramAfter(
        "ulimit -f 2; ", "render " + kSample + " --size 320x180 -o " + file.string());
    EXPECT_EQ(run.exitCode, 1) << "stopped while writing more than 1 KiB: " << run.output;
    EXPECT_EQ(mDir.Read(file), kEarlier);
    EXPECT_EQ(mDir.Names(), std::vector<std::string>{"torus.png"}) << "no partial file is left";
}

// A device is written in place by the effect's export as by every command, and keeps its time: an
// export is judged by what the effect says, not by the file. Its success passes; an error it meets
// while writing, or a message that it wrote nothing, fails the run, and an earlier file stays.
TEST_F(OutputFilesTest, AnExportIsJudgedByWhatTheEffectSays)
{
    // The null and the full device made here, or, where devices cannot be made, links to the system's.
    const auto device = [&](const std::string& name, unsigned minor) {
        const std::filesystem::path file = mDir / name;
        if (::mknod(file.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0)
            std::filesystem::create_symlink(minor == 3 ? "/dev/null" : "/dev/full", file);
        return file.string();
    };
    const std::string null = device("null.ply", 3);
    const std::string full = device("full.ply", 7);
    const std::string project = brimlow::test::WriteProject(mDir / "p.json", brimlow::test::TorusProject());
    const std::string empty =
        brimlow::test::WriteProject(mDir / "empty.json", brimlow::test::TorusProject({{"1 Model", nullptr}}));
    const std::string earlier = mDir.Write("earlier.ply", kEarlier).string();
    const std::string exported = "The scene has been successfully exported.\n";
    const std::string noSpace = "\": No space left on device";
    const struct {
        std::string arguments;
        int exitCode;
        std::string text; // the whole output for a success, a part of it for a failure
    } cases[] = {
        {"export " + kSample + " -o " + null, 0, exported + null + "\n"},
        {"export --project " + project + " -o " + null, 0, exported + null + "\n"},
        {"press export --project " + project + " -o " + null, 0,
         "save dialog \"Export Scene\" (Brimlow Model:*.ply): \"" + null + "\"\n" + exported},
        {"export " + kSample + " -o " + full, 1, "Failed to write file \"" + full + noSpace},
        {"press export --project " + project + " -o " + full, 1, "Failed to write file \"" + full + noSpace},
        {"export --project " + empty + " -o " + earlier, 1, "brimlow export: No splats to export.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        if (c.exitCode == 0) {
            EXPECT_EQ(run.output, c.text);
        } else {
            EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
            EXPECT_EQ(run.output.find(exported), std::string::npos) << "a failure reports no success";
        }
        EXPECT_TRUE(std::filesystem::is_character_file(null) && std::filesystem::is_character_file(full));
        EXPECT_EQ(mDir.Read(earlier), kEarlier);
        EXPECT_EQ(mDir.Names(), (std::vector<std::string>{"earlier.ply", "empty.json", "full.ply", "null.ply", "p.json"}))
            << "no partial file is left";
    }
}

TEST_F(OutputFilesTest, AStandardOutputThatCannotBeWrittenFailsTheRun)
{
    // The standard output to the full device, the standard error to the test.
    const ProgramRun run = brimlow::test::RunProgramAfter("{ ", "state >/dev/full; }");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "brimlow: the standard output cannot be written: No space left on device\n");
}

// A reader of the standard output that has gone ends the program as it ends other tools, by SIGPIPE
// and silently, whether or not the command takes the termination signals and whatever signals the
// caller blocked; where the caller ignores SIGPIPE, the failed write fails the run. The pipe's reader
// is gone before the program starts: a FIFO opened for reading and writing, then for writing, then
// closed for reading.
TEST_F(OutputFilesTest, AStandardOutputWhoseReaderHasGoneEndsTheRunAsAPipeDoes)
{
    const std::string blocked = "perl -MPOSIX -e 'sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGPIPE)); exec @ARGV' ";
    const struct {
        std::string setup;
        std::string arguments;
        int exitCode;
        std::string output;
    } cases[] = {
        {"", "params", 128 + SIGPIPE, ""},
        {"", "--help", 128 + SIGPIPE, ""},
        {blocked, "params", 128 + SIGPIPE, ""},
        {blocked, "--help", 128 + SIGPIPE, ""},
        {"trap '' PIPE; ", "params", 1, "brimlow: the standard output cannot be written: Broken pipe\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup + c.arguments);
        std::filesystem::remove(mDir / "fifo");
        const ProgramRun run = RunProgram(c.arguments + " >&5; echo $? >&2; }", true,
                                          "mkfifo fifo && exec 4<>fifo 5>fifo 4<&- && { " + c.setup, mDir.Path());
        EXPECT_EQ(run.output, c.output + std::to_string(c.exitCode) + "\n");
    }
}

} // namespace
