// brimlow state: the plug-in state of a fresh effect instance, printed as the state's JSON form.

#include "RunProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace {

using brimlow::test::ProgramRun;

// The state command's standard output alone.
ProgramRun RunProgram(const std::string& arguments, bool withErrors = false)
{
    return brimlow::test::RunProgram(arguments, withErrors);
}

TEST(StateCommand, JsonHoldsCameraLightsAndTheFiftyOnePacks)
{
    const ProgramRun run = RunProgram("state --json --camera orthographic --light spot --light point --time 1.5");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const nlohmann::json state = nlohmann::json::parse(run.output);
    EXPECT_EQ(state.at("Camera").at("CameraType"), "Orthographic");
    ASSERT_EQ(state.at("Lights").size(), 2u);
    EXPECT_EQ(state.at("Lights").at(0).at("mType"), "Point") << "the top layer first";
    EXPECT_EQ(state.at("Lights").at(1).at("mType"), "Spot");
    const nlohmann::json& packs = state.at("PackedParameters");
    ASSERT_EQ(packs.size(), 51u);
    for (const char* name : {"CommonCpp", "ModelConstants1", "ModelCpp10", "NoiseConstants5", "Ramps7", "Gradients10"})
        EXPECT_TRUE(packs.contains(name)) << name;
    EXPECT_EQ(packs.at("ModelConstants1").size(), 33u);
    EXPECT_EQ(packs.at("ModelConstants1").at("model_showModel"), 1) << "Show Model is on by default";
    EXPECT_EQ(packs.at("Ramps1").at("model_effects_splatColor_ramp").at(0), 1.0) << "the default ramp";
}

TEST(StateCommand, WithoutCameraTheFocalLengthIsTheLayerWidth)
{
    const ProgramRun run = RunProgram("state --json --size 640x360");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const nlohmann::json camera = nlohmann::json::parse(run.output).at("Camera");
    EXPECT_EQ(camera.at("CameraType"), "None");
    EXPECT_EQ(camera.at("FocalLength"), 640.0);
}

// A fresh instance's position defaults to the centre of its layer, in the layer's pixels.
TEST(StateCommand, ThePositionIsTheLayersCentreInPixelsForEachLayerSize)
{
    const struct {
        const char* size;
        std::vector<double> centre;
    } cases[] = {{"1920x1080", {960.0, 540.0, 0.0}}, {"640x200", {320.0, 100.0, 0.0}}};
    for (const auto& c : cases) {
        const ProgramRun run = RunProgram(std::string("state --json --size ") + c.size);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const nlohmann::json packs = nlohmann::json::parse(run.output).at("PackedParameters");
        EXPECT_EQ(packs.at("ModelCpp1").at("transform_position").get<std::vector<double>>(), c.centre) << c.size;
    }
}

// The effect is called at the times a render calls it at: in the host's units of 1/30 s, whatever
// the composition's frame rate, so that a time between two units shows the state a render draws
// there, and a layer start that the project's check lets through works for `state` as it does for
// `render`. The position moves 30 pixels in the first second, one pixel per unit.
TEST(StateCommand, TheEffectIsCalledAtTheTimesARenderCallsItAt)
{
    const brimlow::test::TempFolder folder("brimlow-state");
    const auto project = [&](const std::string& start) {
        return folder.Write("p.json", R"({"compositions": [{"name": "C", "width": 80, "height": 60, "frameRate": 25,
          "duration": 4, "layers": [{"name": "S", "type": "solid", "start": )" + start + R"(, "effect": {"parameters": {
            "1 Transform Position": {"keyframes": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [30, 0, 0]}]}
          }}}]}]})").string();
    };
    const struct {
        const char* start;
        const char* time;
        double x; // the unit of the time, rounded
    } cases[] = {
        {"0", "0.01", 0.0},        {"0", "0.02", 1.0}, {"0", "0.99", 30.0}, {"0", "0.5", 15.0},
        {"-1000000", "0.02", 1.0}, // at 25 frames a second, beyond the times of a finer scale
        {"-71582778", "0.02", 1.0},
    };
    for (const auto& c : cases) {
        const std::string arguments = std::string("state --json --project ") + project(c.start) + " --time " + c.time;
        const ProgramRun run = RunProgram(arguments, true);
        ASSERT_EQ(run.exitCode, 0) << arguments << "\n" << run.output;
        const nlohmann::json packs = nlohmann::json::parse(run.output).at("PackedParameters");
        EXPECT_NEAR(packs.at("ModelCpp1").at("transform_position").at(0).get<double>(), c.x, 1e-3) << arguments;
    }
}

} // namespace
