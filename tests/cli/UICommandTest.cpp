// brimlow ui: the panel and overlay images and the values an events file changes.

#include "RunProgram.h"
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

TEST_F(UICommand, RefusesBadEventFilesAndUnknownCheckboxes)
{
    std::ofstream(Path("bad.txt")) << "panel click 10\n";
    const struct {
        std::string arguments;
        int exitCode;
        std::string text;
    } cases[] = {
        {"ui --events " + Path("bad.txt"), 2, "bad.txt:1: expected click, drag, release or move with X and Y"},
        {"ui --events " + Path("missing.txt"), 1, "missing.txt: cannot be read: No such file or directory"},
        {"ui --on \"No Such Box\" --panel " + Path("p.png"), 1, "the effect has no checkbox \"No Such Box\""},
    };
    for (const auto& c : cases) {
        const auto run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

} // namespace
