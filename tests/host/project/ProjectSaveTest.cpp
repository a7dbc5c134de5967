// A project saved where memory runs out at each allocation in turn, the host's and the plug-ins':
// each save ends in the shortage, in one line naming the file where memory is back for it, with the
// file as it was and nothing beside it, and no handle left behind; never the end of the program,
// which the JSON library's own destruction of the values made so far (it allocates) would bring
// while the shortage unwinds.

#include "support/Flavour.h"
#include "support/ReplacedNew.h"
#include "support/TempFolder.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/modules/InputModules.h"
#include "BrimlowHost/project/ProjectFile.h"
#include "BrimlowHost/render/EffectRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace brimlow::host;

// Footage, a camera, a light, a null whose position is keyframed and the small effect's layer with
// keyframed, constant and expression-driven values.
constexpr const char* kProject = R"({
  "footage": [{"name": "model", "file": "model.ply"}],
  "compositions": [{
    "name": "Shot", "width": 640, "height": 360, "frameRate": 24, "duration": 4, "background": [0.1, 0.2, 0.3],
    "layers": [
      {"name": "Camera", "type": "camera"},
      {"name": "Key", "type": "light", "lightType": "spot"},
      {"name": "Rig", "type": "null", "transform": {"Position": {"keyframes": [
        {"time": 0, "value": [0, 0, 0]}, {"time": 2, "value": [100, 0, 0], "interpolation": "bezier"}]}}},
      {"name": "Effect", "type": "solid", "parent": "Rig", "expressions": {"Opacity": "value * 0.5"},
       "effect": {"parameters": {
         "Count": {"keyframes": [{"time": 1, "value": 10}, {"time": 3, "value": 50, "interpolation": "hold"}]},
         "Mode": "B", "Center": [1, 2, 3], "Enabled": false},
        "expressions": {"Count": "value + 1"}}},
      {"name": "Model", "type": "footage", "source": "model", "video": false}
    ]}]
})";

TEST(ProjectSave, AShortageOfMemoryEndsTheSaveInOneLineNamingTheFile)
{
    const brimlow::test::TempFolder folder("brimlow-project-save");
    Host host;
    EffectModule module(TEST_EFFECT_LIBRARY);
    EffectRunner runner(host, module);
    ASSERT_EQ(runner.GlobalSetup().error, PF_Err_NONE);
    ASSERT_EQ(runner.ParamsSetup().error, PF_Err_NONE);
    host.GetInputModules().LoadImporter(std::filesystem::path(brimlow::test::QuillaryLibrary()));
    folder.Write("model.ply", "ply\n");
    LoadProject(folder.Write("scene.json", kProject), host, runner);
    const std::filesystem::path target = folder / "saved.json";
    SaveProjectFile(target, host, runner);
    const std::string saved = folder.Read("saved.json");
    ASSERT_NE(saved.find("\"keyframes\""), std::string::npos);
    const size_t handles = host.GetHandles().GetLiveCount();

    const std::string refusal =
        target.string() + ": cannot be written: there is not enough memory to make its text";
    const std::string path = target.string();
    brimlow::test::WithMemoryRunningOutAtEachAllocation(
        [&] {
            // What the file held before, written without allocating.
            const int file = ::open(path.c_str(), O_WRONLY | O_TRUNC);
            ASSERT_TRUE(file >= 0 && ::write(file, "before", 6) == 6 && ::close(file) == 0);
            SaveProjectFile(target, host, runner);
        },
        [&](const std::exception_ptr& thrown, size_t granted) {
            SCOPED_TRACE(granted);
            try {
                if (thrown)
                    std::rethrow_exception(thrown);
                EXPECT_EQ(folder.Read("saved.json"), saved) << "saved whole where nothing failed";
            } catch (const OutOfMemory& error) {
                EXPECT_EQ(error.what(), refusal);
                EXPECT_EQ(folder.Read("saved.json"), "before");
            } catch (const std::bad_alloc&) { // memory is never back here: not even the line can be made
                EXPECT_EQ(folder.Read("saved.json"), "before");
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
            EXPECT_EQ(folder.Names(), (std::vector<std::string>{"model.ply", "saved.json", "scene.json"}))
                << "nothing beside the files";
            EXPECT_EQ(host.GetHandles().GetLiveCount(), handles) << "the effect's flat copy is freed";
        });

    // Where memory comes back once what was made is let go, the line is made: for the host's
    // shortage, the importer's as it flattens its options, and the effect's as it flattens its
    // sequence data.
    const auto refused = [&](const char* whose) {
        try {
            SaveProjectFile(target, host, runner);
            ADD_FAILURE() << whose << ": saved";
        } catch (const OutOfMemory& error) {
            EXPECT_EQ(error.what(), refusal) << whose;
        }
    };
    {
        const brimlow::test::NextAllocationFails shortage;
        refused("the host's");
    }
    host.FailCalls("AEGP_NewMemHandle", A_Err_ALLOC);
    refused("the importer's");
    host.GetHandles().FailNextAllocations(1);
    refused("the effect's");
}

} // namespace
