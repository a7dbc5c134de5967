// A render converts its model once, whichever way the model comes: the effect's check of the chosen
// file keeps its conversion for the draw. The model file is opened once per conversion; the quick
// look without a camera opens it once more for the bounds it frames, which reads the splats'
// centres and sizes without converting.
#include "RunProgram.h"
#include "TorusProject.h"
#include "support/FileOpenCounter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using brimlow::test::FileOpenCounter;
using brimlow::test::ProgramRun;
using brimlow::test::RunProgram;

TEST(ModelConversions, ARenderConvertsItsModelOnce)
{
    // A copy of its own, which no other test opens while the count runs.
    brimlow::test::TempFolder folder("brimlow-conversions");
    const std::filesystem::path model = folder / "torus.ply";
    std::filesystem::copy_file(std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply", model);
    nlohmann::json project = brimlow::test::TorusProject();
    project["footage"][0]["file"] = model.string();
    const std::string projectFile = brimlow::test::WriteProject(folder / "torus.json", project);
    const std::string picture = " --size 64x36 -o " + (folder / "frame.png").string();

    const struct {
        const char* what;
        std::string arguments;
        int opens;
    } cases[] = {
        {"camera given", model.string() + picture + " --camera-pos 0,-2,-2.5 --camera-target 0,0,0", 1},
        {"no camera", model.string() + picture, 2}, // and the bounds it frames
        {"project file", "--project " + projectFile + " -o " + (folder / "project.png").string(), 1},
    };
    for (const auto& c : cases) {
        FileOpenCounter opens(model);
        const ProgramRun run = RunProgram("render " + c.arguments);
        ASSERT_EQ(run.exitCode, 0) << c.what << "\n" << run.output;
        EXPECT_EQ(opens.Count(), c.opens) << c.what;
    }
}

} // namespace
