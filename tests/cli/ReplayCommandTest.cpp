// brimlow replay as a user runs it: a dump made the way a user gets one (the state of a project's
// effect at a time, with the draw and the image of its frame) draws the frame again; a dump that
// cannot be read or makes no sense is refused with a message before anything is drawn.

#include "PngImage.h"
#include "RunProgram.h"
#include "StateDump.h"
#include "TorusProject.h"
#include "support/NestedJson.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using namespace brimlow::test;
using json = nlohmann::json;

class ReplayCommandTest : public ::testing::Test {
protected:
    // The dump of the torus project's frame at 1 s, lit by a point light, drawn at the size of the
    // whole composition.
    json MakeDump()
    {
        const json light = {{"name", "Light"}, {"type", "light"}, {"lightType", "point"}};
        const std::string project = WriteProject(mDir / "torus.json", TorusProject(json::object(), json::array({light})));
        return StateDump(project, 128, 72);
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

// The progress line names the dump with its control characters escaped: only the line's own
// sequences reach the terminal.
TEST_F(ReplayCommandTest, TheProgressLineShowsTheDumpsNameEscaped)
{
    const std::string dump = Write("d\x1b[2J.qes", MakeDump());
    const ProgramRun run = RunProgramOnTerminal("replay '" + dump + "' -o " + (mDir / "replayed.png").string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\rReplaying " + (mDir / "d\\x1b[2J.qes").string() + ", "), std::string::npos)
        << run.output;
    std::string sequences = run.output;
    for (size_t clear; (clear = sequences.find("\x1b[K")) != std::string::npos;)
        sequences.erase(clear, 3);
    EXPECT_EQ(sequences.find('\x1b'), std::string::npos) << run.output;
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
         "not a render state dump: ImageInfo.mRowBytes: a whole number from -2147483648 to 2147483647 was expected, "
         "not 1099511627776"},
        {[](json& d) { d["ImageInfo"]["mWidth"] = 127.5; },
         "not a render state dump: ImageInfo.mWidth: a whole number from -2147483648 to 2147483647 was expected, not "
         "127.5"},
        {[](json& d) { d["ImageInfo"]["mHeight"] = "72"; },
         "not a render state dump: ImageInfo.mHeight: a whole number from -2147483648 to 2147483647 was expected, not "
         "\"72\""},
        {[](json& d) { d["ImageInfo"] = "ARGB"; }, "not a render state dump: ImageInfo: an object was expected, not \"ARGB\""},
        {[](json& d) { d["DrawInfo"]["mCameraInfo"]["mView"] = {1, 2, 3}; },
         "not a render state dump: DrawInfo.mCameraInfo.mView: an array of 16 numbers was expected, not [1,2,3]"},
        {[](json& d) { d["State"]["Camera"]["View"] = {1, 2, 3}; },
         "not a render state dump: State.Camera.View: an array of 16 numbers was expected, not [1,2,3]"},
        {[](json& d) { d["State"]["PackedParameters"]["CommonCpp"] = "x"; },
         "not a render state dump: State.PackedParameters.CommonCpp: an object was expected, not \"x\""},
        {[](json& d) { d["State"]["PackedParameters"]["ModelCpp1"]["transform_position"] = {1, "2", 3}; },
         "not a render state dump: State.PackedParameters.ModelCpp1.transform_position: an array of 3 numbers was "
         "expected, not [1,\"2\",3]"},
        {[](json& d) { d["State"]["PackedParameters"]["ModelConstants1"]["model_showModel"] = 1e10; },
         "not a render state dump: State.PackedParameters.ModelConstants1.model_showModel: a number from -2147483648 "
         "to 2147483647 was expected, not 10000000000.0"},
        {[](json& d) { d["State"]["DrawBinary"]["bytes"] = {1, 256}; },
         "not a render state dump: State.DrawBinary.bytes[1]: a whole number from 0 to 255 was expected, not 256"},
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

// A member the reader reads, missing or of the wrong kind, is refused by the check of the dump's
// shape, before anything is drawn, in one line that names the file and the member's place (a
// missing one: the place of its record). Every member is checked against that line in
// tests/host/cli/StateDumpShapeTest.cpp, in process; these runs show the command prints it as it is.
TEST_F(ReplayCommandTest, AMissingMemberOrOneOfTheWrongKindIsRefusedInTheShapeChecksLine)
{
    const json dump = MakeDump();
    const struct {
        std::function<void(json&)> change;
        std::string line; // after the file's name
    } cases[] = {
        {[](json& d) { d["DrawInfo"]["mOutputInfo"].erase("mFullWidth"); },
         "not a render state dump: DrawInfo.mOutputInfo: \"mFullWidth\" is missing"},
        {[](json& d) { d["ImageInfo"]["mRowBytes"] = "x"; },
         "not a render state dump: ImageInfo.mRowBytes: a whole number from -2147483648 to 2147483647 was "
         "expected, not \"x\""},
        {[](json& d) { d["State"]["Lights"][0]["mColor"] = {1, 2}; },
         "not a render state dump: State.Lights[0].mColor: an array of 4 numbers was expected, not [1,2]"},
        {[](json& d) { d["State"]["PackedParameters"]["ModelCpp1"].erase("align_scale"); },
         "not a render state dump: State.PackedParameters.ModelCpp1: \"align_scale\" is missing"},
    };
    const std::string output = (mDir / "never.png").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        json changed = dump;
        c.change(changed);
        const std::string file = Write("member.qes", changed);
        const ProgramRun run = RunProgram("replay " + file + " -o " + output);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output, "brimlow replay: " + file + ": " + c.line + "\n");
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// A dump cut short anywhere, or nested deeper than any dump, is refused in one line naming the file
// and where: never a crash, however deep the nesting.
TEST_F(ReplayCommandTest, ACutOrDeeplyNestedDumpIsRefusedInOneLine)
{
    const json dump = MakeDump();
    const std::string text = dump.dump(2);
    const std::string output = (mDir / "never.png").string();
    const auto check = [&](const std::string& contents, const std::string& start) {
        const std::string file = mDir.Write("broken.qes", contents).string();
        const ProgramRun run = RunProgram("replay " + file + " -o " + output);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output.rfind("brimlow replay: " + file + ": " + start, 0), 0u) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_FALSE(std::filesystem::exists(output));
    };
    for (size_t cut = 1; cut < 16; ++cut) {
        SCOPED_TRACE(cut);
        check(text.substr(0, text.size() * cut / 16), "not JSON: at line ");
    }
    check(text.substr(0, text.size() - 1), "not JSON: at line ");

    // Nested arrays or objects, as deep as a text read may nest them below the dump's own members,
    // in place of the value at `member`.
    constexpr size_t kLevels = 500;
    const std::string arrays = NestedArrays(kLevels);
    const std::string objects = NestedObjects(kLevels);
    const auto nested = [&](const std::string& member, const std::string& value) {
        json changed = dump;
        changed[json::json_pointer(member)] = "NESTED";
        std::string contents = changed.dump();
        contents.replace(contents.find("\"NESTED\""), 8, value);
        return contents;
    };
    const struct {
        std::string contents;
        std::string start;
    } cases[] = {
        {NestedArrays(100000), "not JSON: at line 1, column 513: arrays and objects nest more than 512 levels deep\n"},
        {arrays, "not a render state dump: an object was expected, not an array of 1 element: [[[["},
        {nested("/State", objects), "not a render state dump: State: \"NeedCamera\" is missing"},
        {nested("/State/Draw", arrays),
         "not a render state dump: State.Draw: a value nested at most 64 levels deep was expected, not "},
        {nested("/State/PreDraw", objects), "not a render state dump: State.PreDraw: a value nested at most 64 levels"},
        {nested("/State/PackedParameters/ModelCpp1/transform_position", arrays),
         "not a render state dump: State.PackedParameters.ModelCpp1.transform_position: an array of 3 numbers was "
         "expected, not an array of 1 element: [[[["},
        {nested("/DrawInfo/mCameraInfo/mView", objects),
         "not a render state dump: DrawInfo.mCameraInfo.mView: an array of 16 numbers was expected, not an object"},
        {nested("/ImageInfo/mChannelFormat", arrays), "the captured image has \"ARGB\" pixels of an array of 1 element"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        check(c.contents, c.start);
    }
}

// The state's draw record may nest as deep as the reader takes it, and no deeper.
TEST_F(ReplayCommandTest, TheDrawRecordNestsSixtyFourLevelsDeep)
{
    const std::string output = (mDir / "deep.png").string();
    for (const size_t levels : {64u, 65u}) {
        json dump = MakeDump();
        json draw = 0;
        for (size_t level = 0; level < levels; ++level)
            draw = json::array({std::move(draw)});
        dump["State"]["Draw"] = draw;
        std::filesystem::remove(output);
        const ProgramRun run = RunProgram("replay " + Write("deep.qes", dump) + " -o " + output);
        EXPECT_EQ(run.exitCode, levels <= 64 ? 0 : 1) << levels << "\n" << run.output;
        EXPECT_EQ(std::filesystem::exists(output), levels <= 64) << levels;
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
        {"keys.qes", "{\"DrawInfo\": {}}", "keys.qes: not a render state dump: \"State\" is missing"},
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
