// brimlow replay as a user runs it: a dump made the way a user gets one (the state of a project's
// effect at a time, with the draw and the image of its frame) draws the frame again; a dump that
// cannot be read or makes no sense is refused with a message before anything is drawn.

#include "PngImage.h"
#include "RunProgram.h"
#include "TorusProject.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace brimlow::test;
using json = nlohmann::json;

class ReplayCommandTest : public ::testing::Test {
protected:
    // The dump of the torus project's frame at 1 s: `brimlow state --json` wrapped with the draw
    // and the 8-bit image of the whole composition, as a capture writes them.
    json MakeDump()
    {
        const std::string project = WriteProject(mDir / "torus.json", TorusProject());
        const ProgramRun state = RunProgram("state --project " + project + " --time 1 --json", false);
        EXPECT_EQ(state.exitCode, 0) << state.output;
        const json stateJson = json::parse(state.output);
        const json& camera = stateJson.at("Camera");
        return {{"State", stateJson},
                {"DrawInfo",
                 {{"mOutputInfo",
                   {{"mFullWidth", 128}, {"mFullHeight", 72}, {"mScaleX", 1.0}, {"mScaleY", 1.0}, {"mPivotX", 0},
                    {"mPivotY", 0}, {"mOutputWidth", 128}, {"mOutputHeight", 72}, {"mNativeOrigin", 1}}},
                  {"mCameraInfo",
                   {{"mView", camera.at("View")}, {"mCameraType", 1}, {"mFocalLength", camera.at("FocalLength")},
                    {"mNear", camera.at("Near")}, {"mFar", camera.at("Far")}, {"mUseNukeParameters", 0},
                    {"mNuke", {{"mHorizontalAperture", 0.0}, {"mVerticalAperture", 0.0}}}}}}},
                {"ImageInfo",
                 {{"mOffsetX", 0}, {"mOffsetY", 0}, {"mWidth", 128}, {"mHeight", 72}, {"mRowBytes", 512},
                  {"mPixelChannels", "ARGB"}, {"mChannelFormat", "U8"}, {"mPreMultiplication", "UnPreMultiplied"}}}};
    }

    std::string Write(const std::string& name, const json& dump) const
    {
        return mDir.Write(name, dump.dump(2)).string();
    }

    TempFolder mDir{"brimlow-replay"};
};

// The replayed frame is the rendered one, model and all.
TEST_F(ReplayCommandTest, DrawsTheModelOfADumpAsTheRenderDid)
{
    const std::string dump = Write("StateDump.qes", MakeDump());
    const ProgramRun replay = RunProgram("replay " + dump + " -o " + (mDir / "replayed.png").string());
    ASSERT_EQ(replay.exitCode, 0) << replay.output;
    const ProgramRun render = RunProgram("render --project " + (mDir / "torus.json").string() + " --time 1 -o " +
                                         (mDir / "rendered.png").string());
    ASSERT_EQ(render.exitCode, 0) << render.output;

    const PngImage replayed = ReadPng(mDir / "replayed.png");
    const PngImage rendered = ReadPng(mDir / "rendered.png");
    ASSERT_EQ(replayed.width, 128u);
    ASSERT_EQ(replayed.height, 72u);
    EXPECT_GT(CoverageOf(replayed).alpha, 100.0) << "the torus is drawn";
    EXPECT_EQ(replayed.rgba, rendered.rgba);
}

// Fields of the right form whose values make no sense are refused before anything is drawn.
TEST_F(ReplayCommandTest, ADumpThatMakesNoSenseIsRefused)
{
    const json dump = MakeDump();
    const struct {
        std::function<void(json&)> change;
        std::string message;
    } cases[] = {
        {[](json& d) { d["ImageInfo"]["mPixelChannels"] = "RGB"; },
         "the captured image has \"RGB\" pixels of \"U8\" channels"},
        {[](json& d) { d["DrawInfo"]["mOutputInfo"]["mScaleX"] = 0; }, "The captured output's scale 0 x 1 is not positive"},
        {[](json& d) { d["DrawInfo"]["mOutputInfo"]["mNativeOrigin"] = 77; },
         "The captured output's origin 77 is none of 0, 1 and 2"},
        {[](json& d) { d["DrawInfo"]["mCameraInfo"]["mCameraType"] = 99; }, "The captured camera's type 99 is none of"},
        {[](json& d) { d["DrawInfo"]["mCameraInfo"]["mNear"] = d["DrawInfo"]["mCameraInfo"]["mFar"] = 0; },
         "The captured camera's clip planes, near 0 and far 0, hold no depth"},
        {[](json& d) { d["ImageInfo"]["mHeight"] = 100000; },
         "The captured image of 128x100000 pixels has a side outside 1 to 30000 pixels"},
        {[](json& d) { d["ImageInfo"]["mHeight"] = d["DrawInfo"]["mOutputInfo"]["mOutputHeight"] = 2000000000; },
         "The captured output of 128x2000000000 pixels (the layer 128x72) has a side outside 1 to 30000 pixels"},
        {[](json& d) { d["ImageInfo"]["mRowBytes"] = 4; }, "rows of 4 bytes cannot hold 128 pixels"},
        // Fields of the wrong form name their key.
        {[](json& d) { d["ImageInfo"]["mRowBytes"] = int64_t{1} << 40; },
         "not a render state dump: ImageInfo.mRowBytes: 1099511627776 is not a whole number from -2147483648 to "
         "2147483647"},
        {[](json& d) { d["ImageInfo"]["mWidth"] = 127.5; },
         "not a render state dump: ImageInfo.mWidth: 127.5 is not a whole number from -2147483648 to 2147483647"},
        {[](json& d) { d["ImageInfo"]["mHeight"] = "72"; },
         "not a render state dump: ImageInfo.mHeight: type must be number, but is string"},
        {[](json& d) { d["ImageInfo"] = "ARGB"; }, "not a render state dump: ImageInfo: cannot use at() with string"},
        {[](json& d) { d["DrawInfo"]["mCameraInfo"]["mView"] = {1, 2, 3}; },
         "not a render state dump: DrawInfo.mCameraInfo.mView: array index 3 is out of range"},
        {[](json& d) { d["State"]["Camera"]["View"] = {1, 2, 3}; },
         "not a render state dump: State.Camera.View: array index 3 is out of range"},
        {[](json& d) { d["State"]["PackedParameters"]["CommonCpp"] = "x"; },
         "not a render state dump: State.PackedParameters.CommonCpp: cannot use at() with string"},
    };
    const std::string output = (mDir / "never.png").string();
    for (const auto& c : cases) {
        json changed = dump;
        c.change(changed);
        const std::string file = Write("changed.qes", changed);
        const ProgramRun run = RunProgram("replay " + file + " -o " + output);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output.rfind("brimlow replay: " + file + ": ", 0), 0u) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// A dump that cannot be read says which file and why, in the program's words.
TEST_F(ReplayCommandTest, ADumpThatCannotBeReadSaysWhy)
{
    std::filesystem::create_directory(mDir / "folder.qes");
    const struct {
        std::string file;
        std::string contents; // none: not written
        std::string message;
    } cases[] = {
        {"missing.qes", "", "missing.qes: cannot be read: No such file or directory"},
        {"folder.qes", "", "folder.qes: cannot be read: Is a directory"},
        {"cut.qes", "{\"DrawInfo\": ", "cut.qes: not JSON: at line 1, column 14: syntax error while parsing value"},
        {"keys.qes", "{\"DrawInfo\": {}}", "keys.qes: not a render state dump: key 'State' not found"},
    };
    for (const auto& c : cases) {
        if (!c.contents.empty())
            mDir.Write(c.file, c.contents);
        const ProgramRun run = RunProgram("replay " + (mDir / c.file).string() + " -o " + (mDir / "r.png").string());
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("brimlow replay: " + (mDir / c.message).string()), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("json.exception"), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(mDir / "r.png"));
    }
}

} // namespace
