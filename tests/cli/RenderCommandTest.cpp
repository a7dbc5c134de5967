// brimlow render as a user runs it.

#include "RunProgram.h"
#include "TorusProject.h"
#include "support/Flavour.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

namespace {

using brimlow::test::ProgramRun;
using brimlow::test::TempFolder;
using brimlow::test::RunProgram;
using brimlow::test::TorusProject;
using brimlow::test::WriteProject;

std::string ReadBytes(const std::filesystem::path& file, size_t count)
{
    std::ifstream stream(file, std::ios::binary);
    std::string bytes(count, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(stream.gcount()));
    return bytes;
}

uint32_t BigEndian(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes.at(offset + i));
    return value;
}

class RenderCommandTest : public ::testing::Test {
protected:
    TempFolder mDir{"brimlow-render"};
};

TEST_F(RenderCommandTest, WritesPngOfTheSizeAndDepthAsked)
{
    const struct {
        std::string arguments;
        uint32_t width, height;
        int bitDepth;
    } cases[] = {
        {"--size 1920x1080", 1920, 1080, 8},
        {"--size 64x30 --depth 16", 64, 30, 16},
        {"--size 64x30 --downsample 2", 32, 15, 8},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = mDir / "frame.png";
        const ProgramRun run = RunProgram("render " + c.arguments + " -o " + file.string());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string header = ReadBytes(file, 26);
        ASSERT_EQ(header.substr(1, 3), "PNG") << c.arguments;
        EXPECT_EQ(BigEndian(header, 16), c.width) << c.arguments;
        EXPECT_EQ(BigEndian(header, 20), c.height) << c.arguments;
        EXPECT_EQ(static_cast<int>(header.at(24)), c.bitDepth) << c.arguments;
        EXPECT_EQ(static_cast<int>(header.at(25)), 6) << "red, green, blue and alpha";
    }
}

TEST_F(RenderCommandTest, FloatFramesAreOpenExr)
{
    const std::filesystem::path file = mDir / "frame.exr";
    const ProgramRun run = RunProgram("render --size 40x20 --depth 32 --time 0.5 -o " + file.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadBytes(file, 4), std::string("\x76\x2f\x31\x01", 4));
}

// With --frames the file name's last run of '#' takes the frame number: a '#' in a folder's name, or
// earlier in the file name (a project's, beside which its frames go by default), is the name's own.
TEST_F(RenderCommandTest, FrameRangeNumbersTheFiles)
{
    std::filesystem::create_directory(mDir / "take#1");
    std::filesystem::create_directory(mDir / "shot#12");
    WriteProject(mDir / "shot#12/p#2.json", TorusProject());
    const std::string noRun = "brimlow render: with --frames the output name needs a run of '#' for the frame number\n";
    const struct {
        std::string arguments; // {NAME}: the file of the test's folder
        std::vector<std::string> written;
        std::string refusal;
    } cases[] = {
        {"--size 16x8 --frames 8-10 -o {shot_####.png}", {"shot_0008.png", "shot_0009.png", "shot_0010.png"}},
        {"--size 16x8 --frames 8-10 -o {take#1/f_##.png}", {"take#1/f_08.png", "take#1/f_09.png", "take#1/f_10.png"}},
        {"--project {shot#12/p#2.json} --frames 0-1 --downsample 8", {"shot#12/p#2_0000.png", "shot#12/p#2_0001.png"}},
        {"--size 16x8 --frames 8-10 -o {take#1/f.png}", {}, noRun},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string arguments = c.arguments;
        const size_t open = arguments.find('{');
        const size_t close = arguments.find('}');
        arguments.replace(open, close - open + 1, (mDir / arguments.substr(open + 1, close - open - 1)).string());
        const ProgramRun run = RunProgram("render " + arguments);
        EXPECT_EQ(run.exitCode, c.refusal.empty() ? 0 : 2) << run.output;
        EXPECT_EQ(run.output, c.refusal);
        std::vector<std::string> names;
        std::vector<std::string> folders;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mDir.Path()))
            if (entry.path().extension() != ".json")
                (entry.is_directory() ? folders : names).push_back(entry.path().lexically_relative(mDir.Path()).string());
        std::sort(names.begin(), names.end());
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(names, c.written);
        EXPECT_EQ(folders, (std::vector<std::string>{"shot#12", "take#1"})) << "no folder was made";
        for (const std::string& name : names)
            std::filesystem::remove(mDir / name);
    }
}

// Progress goes to a terminal only, and not with --quiet: scripts and logs see nothing of it.
TEST_F(RenderCommandTest, ProgressShowsOnATerminalUnlessQuiet)
{
    const std::string frames = "render --size 16x8 --frames 8-10 -o " + (mDir / "shot_####.png").string();
    const ProgramRun terminal = brimlow::test::RunProgramOnTerminal(frames);
    ASSERT_EQ(terminal.exitCode, 0) << terminal.output;
    EXPECT_NE(terminal.output.find("\rRendering 3 frames: frame 10 (3 of 3): " + (mDir / "shot_0010.png").string()),
              std::string::npos)
        << terminal.output;
    EXPECT_TRUE(terminal.output.ends_with("\r\n")) << "the line ends when the work does";

    const ProgramRun quiet = brimlow::test::RunProgramOnTerminal(frames + " --quiet");
    ASSERT_EQ(quiet.exitCode, 0) << quiet.output;
    EXPECT_EQ(quiet.output, "");
    const ProgramRun piped = RunProgram(frames);
    ASSERT_EQ(piped.exitCode, 0) << piped.output;
    EXPECT_EQ(piped.output, "");
}

// The GPU never finishes one of the frame's lists (a Direct3D 12 stand-in setting): Windows'
// timeout detection removes the device, the wait for the list raises the removal, and the frame
// fails with it; no picture is written.
TEST_F(RenderCommandTest, FrameWhoseListTheGpuNeverFinishesFailsWithTheRemoval)
{
    if (brimlow::test::IsMetal())
        GTEST_SKIP() << "a setting of the Direct3D 12 stand-in";
    const std::string model = std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply";
    for (const char* list : {"MainCommandList", "ReadbackPixels"}) {
        const std::filesystem::path file = mDir / (std::string(list) + ".png");
        const ProgramRun run = RunProgram("render " + model + " --size 32x16 -o " + file.string(), true,
                                          std::string("BRIMLOW_D3D12_HUNG_LIST=") + list);
        EXPECT_EQ(run.exitCode, 1) << list << "\n" << run.output;
        EXPECT_NE(run.output.find("Device removed DXGI_ERROR_DEVICE_HUNG"), std::string::npos) << list << "\n"
                                                                                              << run.output;
        EXPECT_FALSE(std::filesystem::exists(file)) << list;
    }
}

// A frame the host cannot draw is a usage error, refused before the effect draws anything: a
// downsample that leaves no pixel, or a frame larger than the one GPU buffer it is staged in can
// address (2,147,483,647 bytes; the downsampled frame is what counts). A quick look's size is refused with the
// command line, a project's once it is open, with the same exit code.
TEST_F(RenderCommandTest, FramesThatCannotBeDrawnAreUsageErrorsBeforeAnyWork)
{
    const auto sized = [&](const std::string& name, int width, int height) {
        nlohmann::json project = TorusProject();
        project["compositions"][0]["width"] = width;
        project["compositions"][0]["height"] = height;
        return WriteProject(mDir / name, project);
    };
    const std::string large = sized("large.json", 30000, 20000);
    const std::string small = sized("small.json", 8, 3);
    const std::string kBeyond = " of staging memory, more than a GPU buffer can address (2,147,483,647 bytes)";
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--size 30000x30000", "a frame of 30000x30000 pixels at 8 bits a channel needs 3.35 GiB" + kBeyond},
        {"--size 12000x12000 --depth 32 -o frame.exr",
         "a frame of 12000x12000 pixels at 32 bits a channel needs 2.15 GiB" + kBeyond},
        // Exactly 2 GiB: one byte more than the buffer addresses.
        {"--size 16384x8192 --depth 32 -o frame.exr",
         "a frame of 16384x8192 pixels at 32 bits a channel needs 2.00 GiB" + kBeyond},
        {"--size 30000x30000 --depth 32 --downsample 2 -o frame.exr",
         "a frame of 15000x15000 pixels at 32 bits a channel needs 3.35 GiB" + kBeyond},
        {"--project " + large, large + ": a frame of 30000x20000 pixels at 8 bits a channel needs 2.24 GiB" + kBeyond},
        {"--size 8x3 --downsample 4", "--downsample 4 leaves no pixel of a frame of 8x3 pixels"},
        {"--project " + small + " --downsample 4", small + ": --downsample 4 leaves no pixel of a frame of 8x3 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string arguments = c.arguments;
        if (arguments.find(" -o ") == std::string::npos)
            arguments += " -o frame.png";
        const ProgramRun run = RunProgram("render " + arguments, true, "", mDir.Path());
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_EQ(run.output, "brimlow render: " + c.message + "\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mDir.Path()), {}), 2) << "nothing written";
    }
}

} // namespace
