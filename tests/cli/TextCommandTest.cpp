// brimlow text: a text drawn through the framework's fonts on the GPU, as a user sees it.

#include "PngImage.h"
#include "RunProgram.h"
#include "support/Flavour.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

using namespace brimlow::test;

// GoogleTest builds a new fixture object for each test, so mDir is constructed anew each time.
class TextCommandTest : public ::testing::Test {
protected:
    TempFolder mDir{"brimlow-text"};
};

// White text on black inside a margin of 20 pixels; wrapping makes the image taller.
TEST_F(TextCommandTest, DrawsTheTextInsideTheMargin)
{
    const std::filesystem::path file = mDir / "text.png";
    const ProgramRun run = RunProgram("text \"Hi there\" -o " + file.string() + " --size 24");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const PngImage image = ReadPng(file);
    ASSERT_GT(image.width, 40u);
    size_t lit = 0;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            // The band checked is 16 pixels wide, not 20, which leaves 4 pixels for glyph edges
            // that reach into the margin. The width asserted above keeps the unsigned image.width
            // - 16 from wrapping.
            const bool margin = x < 16 || y < 16 || x >= image.width - 16 || y >= image.height - 16;
            const uint8_t* texel = image.At(x, y);
            ASSERT_EQ(texel[3], 255);
            if (margin) {
                ASSERT_EQ(texel[0], 0) << x << "," << y;
            }
            // Adds 1 for a nearly white texel; the dim, smoothed edges of the glyphs do not count.
            lit += texel[0] > 200;
        }
    EXPECT_GT(lit, 50u);

    const std::filesystem::path wrapped = mDir / "wrapped.png";
    ASSERT_EQ(RunProgram("text \"Hi there\" -o " + wrapped.string() + " --size 24 --width 40").exitCode, 0);
    EXPECT_GT(ReadPng(wrapped).height, image.height);
}

// Both flavours find "Courier" and draw the same picture.
TEST_F(TextCommandTest, BothFlavoursDrawTheSamePicture)
{
    // The flavours are looked for side by side under one parent folder, so from a Metal build this
    // is the sibling "dx12", otherwise "metal".
    const std::filesystem::path other =
        std::filesystem::path(brimlow::test::FlavourDir()).parent_path() / (brimlow::test::IsMetal() ? "dx12" : "metal");
    if (!std::filesystem::exists(other / "bin" / "brimlow"))
        GTEST_SKIP() << "the other flavour is not built";
    const std::string arguments = " \"AV To, wrapped\" --width 120 -o ";
    ASSERT_EQ(RunProgram("text" + arguments + (mDir / "here.png").string()).exitCode, 0);
    const std::string command = (other / "bin" / "brimlow").string() + " text" + arguments + (mDir / "there.png").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Whole files are compared, so the PNG encoding must agree as well as the pixels. Two
    // unreadable files would both give empty vectors and compare equal, which is why both exit
    // codes are asserted first.
    const auto bytes = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(mDir / "here.png"), bytes(mDir / "there.png"));
}

TEST_F(TextCommandTest, BadInputIsAClearErrorAndWritesNothing)
{
    const std::string file = (mDir / "none.png").string();
    // The font is looked up by its name, so a file name such as "cour.ttf" is refused like an
    // unknown font. Both cases share one output path that must still not exist after each run.
    const struct {
        std::string arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {"text Hi -o " + file + " --font NoSuchFontAtAll", 1, "brimlow text: Failed to find the system font \"NoSuchFontAtAll\""},
        {"text Hi -o " + file + " --font cour.ttf", 1, "Failed to find the system font \"cour.ttf\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

} // namespace
