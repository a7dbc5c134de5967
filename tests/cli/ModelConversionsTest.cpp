// How often a render converts its model. A model given on the command line is chosen as a user
// chooses it: the effect's check converts it once as a trial and keeps nothing, and the draw
// converts it into the model cache. A project's model is converted by the draw alone. The model
// file is opened once per conversion, besides the host's import of the footage, which reads its
// header, and the quick look's bounds without a camera, which read the splats' centres and sizes
// without converting.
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

TEST(ModelConversions, TheChecksTrialAndTheDrawEachConvertOnce)
{
    // A copy of its own, which no other test opens while the count runs.
    brimlow::test::TempFolder folder("brimlow-conversions");
    const std::filesystem::path model = folder / "torus.ply";
    std::filesystem::copy_file(std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply", model);
    nlohmann::json project = brimlow::test::TorusProject();
    project["footage"][0]["file"] = model.string();
    const std::string projectFile = brimlow::test::WriteProject(folder / "torus.json", project);
    const std::string picture = " --size 64x36 -o " + (folder / "frame.png").string();

    constexpr int kImport = 1;
    const struct {
        const char* what;
        std::string arguments;
        int boundsReads;
        int conversions;
    } cases[] = {
        {"camera given", model.string() + picture + " --camera-pos 0,-2,-2.5 --camera-target 0,0,0", 0, 2},
        {"no camera", model.string() + picture, 1, 2},
        {"project file", "--project " + projectFile + " -o " + (folder / "project.png").string(), 0, 1},
    };
    for (const auto& c : cases) {
        FileOpenCounter opens(model);
        const ProgramRun run = RunProgram("render " + c.arguments);
        ASSERT_EQ(run.exitCode, 0) << c.what << "\n" << run.output;
        const int conversions = opens.Count() - kImport - c.boundsReads;
        EXPECT_EQ(conversions, c.conversions) << c.what;
    }
}

} // namespace
