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
#include <iterator>
#include <string>
#include <vector>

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

// The place of a member as messages name it: "State.Lights[0].mColor".
std::string PlaceOf(const json::json_pointer& pointer)
{
    std::vector<std::string> tokens;
    for (json::json_pointer rest = pointer; !rest.empty(); rest = rest.parent_pointer())
        tokens.insert(tokens.begin(), rest.back());
    std::string place;
    for (const std::string& token : tokens) {
        const bool index = std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
        place += index ? "[" + token + "]" : (place.empty() ? "" : ".") + token;
    }
    return place;
}

// The members of a record that a dump's reader reads, parents before their members: every member
// of the records and of the first light. The packs, which hold a thousand members of a few kinds,
// and the effect's own parts (PreDraw, Draw), which hold any value, are not walked into.
void ReadMembers(const json& value, const json::json_pointer& at, std::vector<json::json_pointer>& members)
{
    if (value.is_array() && !value.empty() && value.front().is_object()) {
        members.push_back(at / 0);
        ReadMembers(value.front(), at / 0, members);
    }
    if (!value.is_object())
        return;
    for (const char* whole : {"/State/PackedParameters", "/State/Draw", "/State/PreDraw"})
        if (at == json::json_pointer(whole))
            return;
    for (const auto& [key, member] : value.items()) {
        if (key == "subtype") // of the draw's bytes, which the reader does not read
            continue;
        members.push_back(at / key);
        ReadMembers(member, at / key, members);
    }
}

// A value of another kind than the member's: an object for an array and the other way round, a
// text for a number or a switch. None for the names and for the effect's own parts, which take
// any value.
json OtherKind(const json& value)
{
    if (value.is_array())
        return {{"x", 1}};
    if (value.is_object())
        return json::array({1});
    if (value.is_number() || value.is_boolean())
        return "x";
    return nullptr;
}

// The value with a text for its last number, where it is an array of numbers: each of its numbers
// is checked, not the first alone. None for any other value.
json TextForTheLastNumber(const json& value)
{
    if (!value.is_array() || value.size() < 2 || !value.back().is_number())
        return nullptr;
    json changed = value;
    changed.back() = "x";
    return changed;
}

// A member the reader reads, missing or of the wrong kind, is refused in one line that names the
// file and the member's place (a missing one: the place of its record), whatever the member.
// Each parameter: records, each with its members, or single members (`/...!`).
class ReplayMemberTest : public ReplayCommandTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(ReplayMemberTest, AMissingMemberOrOneOfTheWrongKindIsRefusedNamingItsPlace)
{
    json dump = MakeDump();
    // A state's camera has apertures, which the reader reads, when it says it uses them.
    dump["State"]["Camera"].update(
        {{"UseNukeParameters", 1}, {"HorizontalAperture", 36.0}, {"VerticalAperture", 24.0}});
    std::vector<json::json_pointer> members;
    for (const std::string& place : GetParam()) {
        const bool alone = place.ends_with('!');
        const json::json_pointer pointer(alone ? place.substr(0, place.size() - 1) : place);
        members.push_back(pointer);
        if (!alone)
            ReadMembers(dump.at(pointer), pointer, members);
    }
    const std::string output = (mDir / "never.png").string();
    for (const json::json_pointer& member : members) {
        const json& value = dump.at(member);
        const json wrong[] = {OtherKind(value), TextForTheLastNumber(value)};
        const bool draw = member == json::json_pointer("/State/Draw") || member == json::json_pointer("/State/PreDraw");
        const bool element = dump.at(member.parent_pointer()).is_array(); // a light: without it, no light
        // The member missing, then with each wrong value.
        for (size_t change = 0; change <= std::size(wrong); ++change) {
            const bool missing = change == 0;
            if ((missing && element) || (!missing && (wrong[change - 1].is_null() || draw)))
                continue;
            json changed = dump;
            if (missing)
                changed.at(member.parent_pointer()).erase(member.back());
            else
                changed.at(member) = wrong[change - 1];
            const std::string file = Write("member.qes", changed);
            const ProgramRun run = RunProgram("replay " + file + " -o " + output);
            SCOPED_TRACE(member.to_string() + (missing ? " missing" : " " + wrong[change - 1].dump()));
            const std::string parent = PlaceOf(member.parent_pointer());
            const std::string expected = "brimlow replay: " + file + ": not a render state dump: " +
                                         (missing ? (parent.empty() ? "" : parent + ": ") + "\"" + member.back() +
                                                        "\" is missing\n"
                                                  : PlaceOf(member) + ": ");
            EXPECT_EQ(run.exitCode, 1) << run.output;
            if (missing)
                EXPECT_EQ(run.output, expected);
            else
                EXPECT_EQ(run.output.rfind(expected, 0), 0u) << run.output;
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
            EXPECT_EQ(missing, run.output.find(" was expected, not ") == std::string::npos) << run.output;
            EXPECT_FALSE(std::filesystem::exists(output));
        }
    }
}

// The packs by a member of each kind: a number, an integer, a vector of 3 and of 4, an array
// member and one given as one number for all.
INSTANTIATE_TEST_SUITE_P(
    DumpRecords, ReplayMemberTest,
    ::testing::Values(std::vector<std::string>{"/DrawInfo"}, std::vector<std::string>{"/ImageInfo"},
                      std::vector<std::string>{"/State"},
                      std::vector<std::string>{"/State/PackedParameters/ModelCpp1!",
                                               "/State/PackedParameters/ModelCpp1/align_scale!",
                                               "/State/PackedParameters/ModelCpp1/model_showPivot!",
                                               "/State/PackedParameters/ModelCpp1/transform_position!",
                                               "/State/PackedParameters/NoiseConstants1/noise_scale!",
                                               "/State/PackedParameters/Ramps1/model_effects_splatColor_ramp!",
                                               "/State/PackedParameters/Gradients1/model_effects_splatColor_gradient!"}));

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
