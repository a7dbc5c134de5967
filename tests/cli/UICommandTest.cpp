// brimlow ui: the panel and overlay images and the values an events file changes.

#include "RunProgram.h"
#include "Source/Brimlow/PlyFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using brimlow::test::RunProgram;

class UICommand : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (mFolder / name).string(); }

    brimlow::test::TempFolder mFolder{"brimlow-ui"};
};

TEST_F(UICommand, WritesTheImagesAndPrintsWhatTheEventsChanged)
{
    std::ofstream(Path("events.txt")) << "# a key in the middle of the ramp, then undone\n"
                                         "panel click 79 160 double   # adds a key\n"
                                         "panel move 5 5\n"
                                         "panel undo\n"
                                         "overlay click 10 10\n";
    const auto run = RunProgram("ui --controls 41,42 --panel " + Path("panel.png") + " --overlay " +
                                Path("overlay.png") + " --size 320x180 --zoom 1 --events " + Path("events.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* text : {"panel control 42 \"1 Color Ramp\": 150 x 140 at (4, 90)\n",
                             "panel click 79 160 double\n"
                             "  42 \"1 Color Ramp\" = {\"interpolation\":0,\"keys\":[[0.0,1.0],[0.5,0.5],[1.0,0.0]],\"type\":0}\n",
                             "panel move 5 5\n  no change\n",
                             "panel undo\n"
                             "  42 \"1 Color Ramp\" = {\"interpolation\":0,\"keys\":[[0.0,1.0],[1.0,0.0]],\"type\":0}\n",
                             "overlay click 10 10\n  no change\n"})
        EXPECT_NE(run.output.find(text), std::string::npos) << text << run.output;
    EXPECT_GT(std::filesystem::file_size(Path("panel.png")), 0u);
    EXPECT_GT(std::filesystem::file_size(Path("overlay.png")), 0u);
}

// An events line may take 4,096 bytes, its comment included, whichever line break ends it: LF, or CR
// LF as editors on Windows write. The break is not counted; a byte more is refused.
TEST_F(UICommand, AnEventsLineOfTheLongestLengthIsTakenWithEitherLineBreak)
{
    const std::string event = "panel leave # ";
    for (const std::string lineBreak : {"\n", "\r\n"})
        for (const size_t length : {4096, 4097}) {
            SCOPED_TRACE(std::to_string(length) + (lineBreak == "\n" ? " LF" : " CR LF"));
            const std::string line = event + std::string(length - event.size(), 'x');
            const std::string events =
                mFolder.Write("events.txt", line + lineBreak + "panel leave" + lineBreak).string();
            const auto run = RunProgram("ui --events " + events);
            if (length == 4096) {
                EXPECT_EQ(run.exitCode, 0) << run.output;
                EXPECT_NE(run.output.find("panel leave\n  no change\npanel leave\n  no change\n"), std::string::npos)
                    << run.output;
            } else {
                EXPECT_EQ(run.exitCode, 2) << run.output;
                EXPECT_EQ(run.output, "brimlow ui: " + events + ":1: the line is longer than the 4096 bytes an events "
                                                                "file's line may take\n");
            }
        }
}

// A model that the effect's reader refuses ends the run with the reader's message, before anything
// is printed or drawn, as it ends a render of it.
TEST_F(UICommand, AModelTheReaderRefusesEndsTheRunAsARenderDoes)
{
    std::ofstream(Path("short.ply"), std::ios::binary) << fixtures::PlainHeader(4, 0); // no splat of the four
    const auto render = RunProgram("render " + Path("short.ply") + " --size 8x8 -o " + Path("r.png"));
    const auto ui = RunProgram("ui " + Path("short.ply") + " --panel " + Path("p.png"));
    const std::string renderLine = "brimlow render: ";
    ASSERT_EQ(render.exitCode, 1) << render.output;
    ASSERT_EQ(render.output.rfind(renderLine, 0), 0u) << render.output;
    EXPECT_NE(render.output.find("The file is shorter than its header announces."), std::string::npos) << render.output;
    EXPECT_EQ(ui.exitCode, 1) << ui.output;
    EXPECT_EQ(ui.output, "brimlow ui: " + render.output.substr(renderLine.size()));
    EXPECT_FALSE(std::filesystem::exists(Path("p.png")));
}

// A bad events file is a usage error naming its line, before anything is printed or drawn; what it
// quotes of the file cannot drive the terminal (control characters and bytes that are not UTF-8
// are escaped, a long word is cut short).
TEST_F(UICommand, ABadEventsFileIsRefusedBeforeAnythingIsWritten)
{
    const struct {
        std::string contents;
        std::string message;
    } cases[] = {
        {"panel click 10\n", "1: expected click, drag, release or move with X and Y, leave or undo"},
        {"panel click 79 160\n# fine so far\npanel click 10\n",
         "3: expected click, drag, release or move with X and Y, leave or undo"},
        {"\x1b[2J\x07 click 1 2\n", "1: the window is 'panel' or 'overlay', not '\\x1b[2J\\x07'"},
        {"overlay move 1 2 shift \xff\xc2\x9b\xc3\xbc\n", "1: unknown flag '\\xff\\xc2\\x9b\xc3\xbc'"},
        {std::string(100, 'w') + " click 1 2\n", "1: the window is 'panel' or 'overlay', not '" + std::string(40, 'w') + "...'"},
    };
    for (const auto& c : cases) {
        const std::string events = mFolder.Write("events.txt", c.contents).string();
        const auto run = RunProgram("ui --controls 42 --panel " + Path("panel.png") + " --events " + events);
        EXPECT_EQ(run.exitCode, 2) << c.contents;
        EXPECT_EQ(run.output, "brimlow ui: " + events + ":" + c.message + "\n") << c.contents;
        EXPECT_FALSE(std::filesystem::exists(Path("panel.png"))) << c.contents;
    }
    const auto missing = RunProgram("ui --panel " + Path("panel.png") + " --events " + Path("missing.txt"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.output, "brimlow ui: " + Path("missing.txt") + ": cannot be read: No such file or directory\n");
}

} // namespace
