// brimlow state: the plug-in state of a fresh effect instance, printed as the state's JSON form.

#include "RunProgram.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

using brimlow::test::ProgramRun;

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

TEST(StateCommand, DefaultCameraAndUsageErrors)
{
    const ProgramRun run = RunProgram("state --json --size 640x360");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const nlohmann::json camera = nlohmann::json::parse(run.output).at("Camera");
    EXPECT_EQ(camera.at("CameraType"), "None");
    EXPECT_EQ(camera.at("FocalLength"), 640.0);
    const struct {
        const char* arguments;
        const char* text;
    } cases[] = {{"state --camera fisheye", "brimlow state: unknown camera 'fisheye'"},
                 {"state --light laser", "brimlow state: unknown light 'laser'"},
                 {"state --time soon", "brimlow state: --time takes seconds, not 'soon'"},
                 {"state --size 0x5", "brimlow state: --size takes WIDTHxHEIGHT"},
                 {"state extra", "brimlow state: unexpected argument 'extra'"}};
    for (const auto& c : cases) {
        const ProgramRun failed = RunProgram(c.arguments, true);
        EXPECT_EQ(failed.exitCode, 2) << c.arguments;
        EXPECT_NE(failed.output.find(c.text), std::string::npos) << failed.output;
    }
}

} // namespace
