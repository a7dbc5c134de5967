// Project files the host cannot run are refused when they open, by every command that opens them:
// one line naming the file, the place in it and the reason, exit code 1, and nothing written.

#include "RunProgram.h"
#include "TorusProject.h"
#include "support/NestedJson.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <utf8.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace {

using namespace brimlow::test;
using nlohmann::json;

const std::string kTorus = std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply";

// The stack the program's runs are given: the usual 8 MiB, or a tenth of it, which a value nested
// 100,000 deep overflows on any walk by recursion as a million levels overflow the usual stack.
const std::string kUsualStack = "ulimit -s 8192 2>/dev/null;";
const std::string kTenthOfTheStack = "ulimit -s 819 2>/dev/null;";

// Whether the text holds a control character other than its line ends, which could drive the
// terminal it is printed on: C0, DEL, or C1 (U+0080 to U+009F; U+009B starts a sequence as ESC [
// does), in UTF-8 or as a byte that starts no character.
bool HasControlCharacters(const std::string& text)
{
    for (auto next = text.begin(); next != text.end();) {
        const auto start = next;
        uint32_t code = 0;
        try {
            code = utf8::next(next, text.end());
        } catch (const utf8::exception&) {
            next = start + 1;
            code = static_cast<unsigned char>(*start);
        }
        if ((code < 0x20 && code != '\n') || (code >= 0x7F && code < 0xA0))
            return true;
    }
    return false;
}

class ProjectRefusalsTest : public ::testing::Test {
protected:
    // Commands that open the project `file` and would write an output: every command opens a
    // project alike.
    std::vector<std::string> Writers(const std::string& file) const
    {
        return {"project save " + file + " " + Out(".json"), "render --project " + file + " -o " + Out(".png")};
    }
    std::string Out(const char* extension) const { return (mFolder / "out").string() + extension; }

    // Expects every command, run with the given stack, to refuse the project with one line:
    // "brimlow COMMAND: FILE: PLACE: REASON" (the reason's start given), of at most `longest`
    // characters, and to write nothing.
    void ExpectRefused(const std::string& file, const std::string& place, const std::string& reason,
                       const std::vector<std::string>& commands, size_t longest = 400,
                       const std::string& stack = kUsualStack) const
    {
        for (const std::string& command : commands) {
            SCOPED_TRACE(command + "\n" + place);
            const ProgramRun run = RunProgramAfter(stack, command);
            EXPECT_EQ(run.exitCode, 1) << run.output.substr(0, 1000);
            const std::string prefix = run.output.substr(0, run.output.find(": ") + 2); // "brimlow render: "
            EXPECT_EQ(run.output.substr(0, prefix.size() + file.size() + place.size() + reason.size() + 4),
                      prefix + file + ": " + place + ": " + reason)
                << run.output.substr(0, 1000);
            EXPECT_LE(run.output.size(), longest) << run.output.substr(0, 1000);
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output.substr(0, 1000);
            EXPECT_FALSE(HasControlCharacters(run.output)) << run.output;
            EXPECT_FALSE(std::filesystem::remove(Out(".json")) || std::filesystem::remove(Out(".png")));
        }
    }

    TempFolder mFolder{"brimlow-project-refusals"};
};

// Where a project holds a value nested as deep as a text read may nest it (500 levels, below the
// project's own), the message names its kind and its start, in one short line: not the loader, nor
// the effect reading a custom value's text, spells it whole. A custom value's text nested past the
// bound of every text read is refused as the effect reads it. The runs are given a tenth of the
// usual 8 MiB of stack.
TEST_F(ProjectRefusalsTest, ADeeplyNestedValueIsRefusedInOneShortLine)
{
    const std::string deep = NestedArrays(500);
    const std::string layers = "compositions[0].layers";
    const std::string effect = layers + "[0].effect";
    const std::string past = "arrays and objects nest more than 512 levels deep\")";
    // Each project holds `@` where the deep value goes, and `%` where one nested 100,000 deep goes.
    const struct {
        std::string project;
        std::string place;
        std::string reason;
    } cases[] = {
        {R"({"compositions": [{"name": "C", "width": 8, "height": 8, "duration": @}]})", "compositions[0].duration",
         "an array of 1 element: [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[... is not the right kind of value"},
        {R"({"compositions": [{"name": "C", "width": 8, "height": 8, "frameRate": @}]})", "compositions[0].frameRate",
         "an array of 1 element: [[[["},
        {R"({"compositions": [{"name": "C", "width": 8, "height": 8, "layers": @}]})", layers + "[0]",
         "an object was expected, not an array of 1 element: [[[["},
        {R"({"compositions": [{"name": "C", "width": 8, "height": 8, "layers": [{"type": "solid", "name": @}]}]})",
         layers + "[0].name", "an array of 1 element: [[[["},
        {R"({"compositions": [{"name": "C", "width": 8, "height": 8, "layers": [{"type": "solid", "start": @}]}]})",
         layers + "[0].start", "an array of 1 element: [[[["},
        {R"({"compositions": [{"name": "C", "width": 8, "height": 8, "layers": [{"type": "solid",
            "transform": {"Opacity": {"keyframes": [{"time": @, "value": 50}]}}}]}]})",
         layers + "[0].transform.Opacity.keyframes[0].time", "an array of 1 element: [[[["},
        {R"({"compositions": [{"name": "C", "width": 8, "height": 8, "layers": [{"type": "solid",
            "expressions": {"Opacity": @}}]}]})",
         layers + "[0].expressions.Opacity", "an expression is text"},
        {R"({"compositions": [{"name": "C", "width": 8, "height": 8, "layers": [{"type": "solid",
            "effect": {"parameters": {"1 Model": @}}}]}]})",
         effect + ".parameters.1 Model", "a layer's name (or null for none) was expected, not an array of 1 element"},
        {R"({"compositions": [{"name": "C", "width": 8, "height": 8, "layers": [{"type": "solid",
            "effect": {"parameters": {"1 Transform Scale": {"keyframes": [{"time": 0, "value": @}]}}}}]}]})",
         effect + ".parameters.1 Transform Scale.keyframes[0].value", "a number was expected, not an array"},
        {R"({"compositions": [{"name": "C", "width": 8, "height": 8, "layers": [{"type": "solid",
            "effect": {"parameters": {"1 Color Ramp": @}}}]}]})",
         effect + ".parameters.1 Color Ramp", "a custom value is its text or {\"flat\": hex}"},
        {R"({"compositions": [{"name": "C", "width": 8, "height": 8, "layers": [{"type": "solid",
            "effect": {"parameters": {"1 Color Ramp": "{\"type\": 0, \"interpolation\": 1, \"keys\": @}"}}}]}]})",
         effect + ".parameters.1 Color Ramp", "The effect failed to read the text of a value of \"1 Color Ramp\""},
        {R"({"compositions": [{"name": "C", "width": 8, "height": 8, "layers": [{"type": "solid",
            "effect": {"parameters": {"1 Color Gradient": "{\"keys\": @}"}}}]}]})",
         effect + ".parameters.1 Color Gradient",
         "The effect failed to read the text of a value of \"1 Color Gradient\""},
        {R"({"compositions": [{"name": "C", "width": 8, "height": 8, "layers": [{"type": "solid",
            "effect": {"parameters": {"1 Color Ramp": "{\"type\": 0, \"interpolation\": 1, \"keys\": %}"}}}]}]})",
         effect + ".parameters.1 Color Ramp",
         "The effect failed to read the text of a value of \"1 Color Ramp\" (error 512: Unexpected exception with "
         "message \"[json.exception.parse_error.101] parse error at line 1, column 552: " + past},
        {R"({"compositions": [{"name": "C", "width": 8, "height": 8, "layers": [{"type": "solid",
            "effect": {"parameters": {"1 Color Gradient": "{\"keys\": [], \"interactInfo\": %}"}}}]}]})",
         effect + ".parameters.1 Color Gradient",
         "The effect failed to read the text of a value of \"1 Color Gradient\" (error 512: Unexpected exception with "
         "message \"[json.exception.parse_error.101] parse error at line 1, column 541: " + past},
        {R"({"compositions": [{"name": "C", "width": 8, "height": 8, "layers": [{"type": "solid",
            "effect": {"expressions": {"1 Transform Scale": @}}}]}]})",
         effect + ".expressions.1 Transform Scale", "an expression is text"},
        {R"({"footage": [{"name": "m", "saved": @}]})", "footage[0].saved",
         "an object of names and values was expected, not an array"},
        {R"({"footage": [{"name": "m", "saved": {"path": ")" + kTorus + R"(", "module": "iPLY", "width": 128,
            "height": 128, "depth": 24, "duration": [0, 1], "interlace": [0, 0, 0, 0], "options": @}}]})",
         "footage[0]", "the saved footage's \"options\" is an array of 1 element: [[[[[[[[[[[[[[[[[[[["},
    };
    const std::string pastTheBound = NestedArrays(100000);
    for (const auto& c : cases) {
        std::string project = c.project;
        const size_t deepAt = project.find('@');
        project.replace(deepAt != std::string::npos ? deepAt : project.find('%'), 1,
                        deepAt != std::string::npos ? deep : pastTheBound);
        const std::string file = mFolder.Write("deep.json", project).string();
        ExpectRefused(file, c.place, c.reason,
                      {"project show " + file, "render --project " + file + " -o " + Out(".png")}, 400,
                      kTenthOfTheStack);
    }

    // A gradient's editor state nested this deep is not kept: it could not be written out again.
    std::string gradient = R"({"compositions": [{"name": "C", "width": 8, "height": 8, "layers": [{"type": "solid",
        "effect": {"parameters": {"1 Color Gradient": "{\"keys\": [], \"interactInfo\": @}"}}}]}]})";
    gradient.replace(gradient.find('@'), 1, deep);
    const std::string file = mFolder.Write("deep.json", gradient).string();
    const ProgramRun save = RunProgramAfter(kTenthOfTheStack, "project save " + file + " " + Out(".json"));
    EXPECT_EQ(save.exitCode, 0) << save.output.substr(0, 1000);
    const ProgramRun params = RunProgram("params --project " + Out(".json"));
    EXPECT_EQ(params.exitCode, 0) << params.output;
    EXPECT_NE(params.output.find(R"("{\"keys\":[]}")"), std::string::npos) << params.output;
}

// A value of the command line nested as deep as an argument can hold is refused as a usage error, in
// one short line, without the effect walking it.
TEST_F(ProjectRefusalsTest, ADeeplyNestedValueOfTheCommandLineIsRefusedInOneShortLine)
{
    const std::string deep = NestedArrays(60000); // an argument holds at most 128 KiB
    for (const std::string& set : {"'1 Color Ramp={\"type\": 0, \"interpolation\": 1, \"keys\": " + deep + "}'",
                                   "'1 Color Gradient={\"keys\": " + deep + "}'", "'1 Model=" + deep + "'"}) {
        const ProgramRun run = RunProgram("render " + kTorus + " --set " + set + " -o " + Out(".png"));
        SCOPED_TRACE(set.substr(0, 30));
        EXPECT_EQ(run.exitCode, 2) << run.output.substr(0, 1000);
        EXPECT_EQ(run.output.rfind("brimlow render: --set '1 ", 0), 0u) << run.output.substr(0, 1000);
        EXPECT_LE(run.output.size(), 400u) << run.output.substr(0, 1000);
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output.substr(0, 1000);
        EXPECT_FALSE(std::filesystem::exists(Out(".png")));
    }
}

// Values the host could not run, and names that could drive a terminal, are refused when the
// project opens, with the file, the place and the reason; quoted names have their control
// characters escaped.
TEST_F(ProjectRefusalsTest, ValuesTheHostCannotRunAreRefusedWhenTheProjectOpens)
{
    const std::filesystem::path torus = mFolder / "m.ply";
    std::filesystem::copy_file(kTorus, torus);
    const json saved = {{"path", "gone.ply"}, {"module", "iPLY"}, {"width", 0}, {"height", 0}, {"depth", 24},
                        {"duration", {0, 1}}, {"interlace", {0, 0, 0, 0}}, {"options", nullptr}};
    json withNul = saved;
    withNul["path"] = std::string("m.ply\0.txt", 10);
    const auto composition = [](const json& comp, const json& layer) {
        json entry = {{"name", "C"}, {"width", 8}, {"height", 8}, {"layers", {layer}}};
        if (!comp.is_null())
            entry.update(comp);
        return json{{"compositions", {entry}}};
    };
    const auto keyframes = [](double first, double second) {
        return json{{"keyframes", {{{"time", first}, {"value", 5}}, {{"time", second}, {"value", 50}}}}};
    };
    const json solid = {{"name", "S"}, {"type", "solid"}};
    json effect = solid;
    effect["effect"] = {{"parameters", {{"1 Align Scale", keyframes(1, 1)}}}};
    json threeAtZero = solid;
    threeAtZero["effect"]["parameters"]["1 Align Scale"]["keyframes"] = {
        {{"time", 0}, {"value", 1}}, {{"time", 0}, {"value", 2}}, {{"time", 0}, {"value", 3}}};
    json apart = solid; // the two at 1 s are not neighbours
    apart["effect"]["parameters"]["1 Align Scale"]["keyframes"] = {
        {{"time", 1}, {"value", 1}}, {{"time", 2}, {"value", 2}}, {{"time", 1}, {"value", 3}}};
    json oneUnit = solid;
    oneUnit["transform"]["Opacity"] = keyframes(2, 2.0001); // 5000 and 5000.25 units at 25 frames a second
    json ownParent = solid;
    ownParent["name"] = "\x1b[31mS";
    ownParent["parent"] = ownParent["name"];
    json ownParentC1 = solid; // U+009B, which some terminals take for ESC [
    ownParentC1["name"] = "\xc2\x9b" "31mS";
    ownParentC1["parent"] = ownParentC1["name"];
    const std::string layer = "compositions[0].layers[0]";
    const auto rates = [](const std::string& highest, const std::string& reach) {
        return " is not a frame rate the host runs for this composition: from 0.01 to " + highest +
               " frames a second, so that its times up to " + reach + " s, counted in hundredths of a frame, fit "
               "in 32 bits";
    };
    const std::string tenSeconds = rates("2147483.64", "10");
    const struct {
        json project;
        std::string place;
        std::string reason;
    } cases[] = {
        {{{"footage", {{{"name", "m"}, {"saved", saved}}}}}, "footage[0]",
         (mFolder / "gone.ply").string() + ": cannot be read: No such file or directory"},
        {{{"footage", {{{"name", "m"}, {"saved", withNul}}}}}, "footage[0]",
         "The file " + (mFolder / "m.ply").string() + "\\x00.txt cannot be imported: its name holds a NUL character, "
                                                      "which no file name can hold"},
        {{{"footage", {{{"name", "m"}, {"file", withNul["path"]}}}}}, "footage[0]",
         "The file " + (mFolder / "m.ply").string() + "\\x00.txt cannot be imported: its name holds a NUL character"},
        {{{"footage", {{{"name", "m"}, {"file", "\x1b[2J.ply"}}}}}, "footage[0]",
         (mFolder / "\\x1b[2J.ply").string() + ": cannot be read: No such file or directory"},
        {composition({}, effect), layer + ".effect.parameters.1 Align Scale.keyframes[1].time",
         "keyframes[0] lies at 1 s too: a property has one keyframe at a time"},
        {composition({}, threeAtZero), layer + ".effect.parameters.1 Align Scale.keyframes[1].time",
         "keyframes[0] lies at 0 s too"},
        {composition({}, apart), layer + ".effect.parameters.1 Align Scale.keyframes[2].time",
         "keyframes[0] lies at 1 s too"},
        {composition({{"frameRate", 25}}, oneUnit), layer + ".transform.Opacity.keyframes[1].time",
         "2.0001 s is the same host time as 2 s of keyframes[0] (the composition's times are whole units of 1/2500 "
         "s): a property has one keyframe at a time"},
        {composition({{"frameRate", 1e-9}}, solid), "compositions[0].frameRate", "1e-09" + tenSeconds},
        {composition({{"frameRate", 1e-300}}, solid), "compositions[0].frameRate", "1e-300" + tenSeconds},
        {composition({{"frameRate", 1e308}}, solid), "compositions[0].frameRate", "1e+308" + tenSeconds},
        {composition({{"frameRate", 0.00999}}, solid), "compositions[0].frameRate", "0.00999" + tenSeconds},
        {composition({{"frameRate", 0}}, solid), "compositions[0].frameRate", "0" + tenSeconds},
        {composition({{"frameRate", 2147483.65}}, solid), "compositions[0].frameRate", "2147483.65" + tenSeconds},
        {composition({{"frameRate", 248.56}, {"duration", 2e5}}, solid), "compositions[0].frameRate",
         "248.56" + rates("248.55", "86400")},
        {composition({{"duration", 0}}, solid), "compositions[0].duration",
         "0 s is not a duration: a composition lasts more than 0 s"},
        {composition({}, ownParent), layer + ".parent", "the layer \"\\x1b[31mS\" cannot be its own parent"},
        {composition({}, ownParentC1), layer + ".parent", "the layer \"\\xc2\\x9b31mS\" cannot be its own parent"},
        {{{"\x1b]0;title\x07", 1}}, "\\x1b]0;title\\x07", "unknown key (footage, compositions)"},
    };
    for (const auto& c : cases) {
        const std::string file = WriteProject(mFolder / "p.json", c.project);
        ExpectRefused(file, c.place, c.reason, Writers(file));
    }
}

// A project that is not JSON is refused where its first wrong byte stands, quoting what the reader
// last read printably: a byte that is no UTF-8 escaped as other quoted text is. One that nests past
// the bound of every text read is refused where it goes past, before any of it is taken.
TEST_F(ProjectRefusalsTest, WhatTheReaderLastReadIsQuotedPrintably)
{
    const struct {
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"{\"footage\": \"M\xff\"}", "at line 1, column 15: syntax error while parsing value - invalid string: "
                                   "ill-formed UTF-8 byte; last read: '\"M\\xff'"},
        {"{\"footage\": \"M\x9b[2J\"}", "at line 1, column 15: syntax error while parsing value - invalid string: "
                                      "ill-formed UTF-8 byte; last read: '\"M\\x9b'"},
        {"{\"footage\": " + NestedArrays(100000) + "}", "at line 1, column 524: arrays and objects nest more than 512 levels deep"},
    };
    for (const auto& c : cases) {
        const std::string file = mFolder.Write("p.json", c.bytes).string();
        ExpectRefused(file, "not JSON", c.reason, Writers(file));
    }
}

// A saved footage record is the host's own, yet a file: each of its values is checked against the
// field it fills, and a wrong one is named with what was expected, never cut or wrapped to fit.
TEST_F(ProjectRefusalsTest, ASavedFootageRecordIsCheckedValueByValue)
{
    std::filesystem::copy_file(kTorus, mFolder / "m.ply");
    const json saved = {{"path", "m.ply"}, {"module", "iPLY"}, {"width", 128}, {"height", 128}, {"depth", 24},
                        {"duration", {0, 1}}, {"interlace", {0, 1, 0, 1}}, {"options", nullptr}};
    const struct {
        const char* key;
        json value;
        std::string reason;
    } cases[] = {
        {"width", -1, "the saved footage's \"width\" is -1, not a whole number of pixels from 1 to 30000"},
        {"height", 1e300, "the saved footage's \"height\" is 1e+300, not a whole number of pixels from 1 to 30000"},
        {"depth", 70000, "the saved footage's \"depth\" is 70000, not a whole number from -32768 to 32767"},
        {"depth", "x", "the saved footage's \"depth\" is \"x\", not a whole number from -32768 to 32767"},
        {"depth", 24.0, "the saved footage's \"depth\" is 24.0, written with a fraction or an exponent, not as a whole "
                        "number from -32768 to 32767"},
        {"duration", {0}, "the saved footage's \"duration\" is [0], not a list of 2 whole numbers"},
        {"duration", {0, 1, 0}, "the saved footage's \"duration\" is [0,1,0], not a list of 2 whole numbers"},
        {"duration", {0, -1}, "the saved footage's \"duration\"[1] is -1, not a whole number from 0 to 4294967295"},
        {"interlace", {{"a", 1}}, "the saved footage's \"interlace\" is {\"a\":1}, not a list of 4 whole numbers"},
        {"module", 5, "the saved footage's \"module\" is 5, not a text"},
        {"options", 7, "the saved footage's \"options\" is 7, not a text"},
    };
    for (const auto& c : cases) {
        json broken = saved;
        broken[c.key] = c.value;
        const std::string file = WriteProject(mFolder / "p.json", {{"footage", {{{"name", "m"}, {"saved", broken}}}}});
        ExpectRefused(file, "footage[0]", c.reason, Writers(file));
    }
    const std::string file = WriteProject(mFolder / "p.json", {{"footage", {{{"name", "m"}, {"saved", saved}}}}});
    EXPECT_EQ(RunProgram("project show " + file).exitCode, 0);
}

// At either end of the frame rates and durations the host runs, and with keyframes one unit of
// time apart, every command opens the project and works at its times.
TEST_F(ProjectRefusalsTest, EveryCommandRunsAProjectAtTheEndsOfTheHostsTimes)
{
    const json solid = {{"name", "S"}, {"type", "solid"}, {"effect", json::object()}};
    json keyed = solid;
    keyed["effect"]["parameters"]["1 Align Scale"]["keyframes"] = {{{"time", 2}, {"value", 5}},
                                                                    {{"time", 2.0004}, {"value", 50}}};
    const struct {
        double frameRate;
        double duration;
        json layer;
        const char* time;
    } cases[] = {
        {0.01, 10, solid, "9"},
        {248.55, 1e9, solid, "86400"},
        {300, 10, solid, "9.99"},
        {2147483.64, 10, solid, "9.99"},
        {25, 10, keyed, "2.0002"}, // 5000 and 5001 units: two keyframes
    };
    for (const auto& c : cases) {
        const json comp = {{"name", "C"},         {"width", 8}, {"height", 8}, {"frameRate", c.frameRate},
                           {"duration", c.duration}, {"layers", {c.layer}}};
        const std::string file = WriteProject(mFolder / "p.json", {{"compositions", {comp}}});
        for (const std::string& command : {"project save " + file + " " + Out(".json"),
                                           "render --project " + file + " --time " + c.time + " -o " + Out(".png"),
                                           "state --project " + file + " --time " + c.time}) {
            const ProgramRun run = RunProgram(command);
            EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.output;
        }
        std::filesystem::remove(Out(".json"));
    }
}

// A project saved into a folder reached through a link finds its footage from the folder the system
// finds: a ".." there leads out of the link's target. So is the folder of footage reached through a
// link taken as the system finds it.
TEST_F(ProjectRefusalsTest, AProjectSavedThroughALinkedFolderFindsItsFootage)
{
    std::filesystem::create_directories(mFolder / "rep" / "real");
    std::filesystem::create_directories(mFolder / "rep" / "proj");
    std::filesystem::create_directories(mFolder / "rep" / "store");
    std::filesystem::copy_file(kTorus, mFolder / "rep" / "proj" / "m.ply");
    std::filesystem::copy_file(kTorus, mFolder / "rep" / "store" / "m.ply");
    std::filesystem::create_directory_symlink("../real", mFolder / "rep" / "proj" / "out");
    std::filesystem::create_directory_symlink("../store", mFolder / "rep" / "proj" / "lib");
    json project = TorusProject();
    project["footage"][0]["file"] = "m.ply";
    project["footage"].push_back({{"name", "linked"}, {"file", "lib/m.ply"}});
    WriteProject(mFolder / "rep" / "proj" / "p.json", project);
    const auto run = [&](const std::string& arguments) {
        const ProgramRun done = RunProgram(arguments, true, "", mFolder.Path());
        EXPECT_EQ(done.exitCode, 0) << arguments << "\n" << done.output;
        return done;
    };
    run("project save rep/proj/p.json rep/proj/out/s.json");
    std::ifstream stream(mFolder / "rep" / "real" / "s.json");
    const json footage = json::parse(stream).at("footage");
    EXPECT_EQ(footage.at(0).at("saved").at("path").get<std::string>(), "../proj/m.ply");
    EXPECT_EQ(footage.at(1).at("saved").at("path").get<std::string>(), "../store/m.ply");
    const ProgramRun info = run("press info --project rep/proj/out/s.json");
    EXPECT_NE(info.output.find("\nSplats: 5 000\n"), std::string::npos) << info.output;
    run("render --project rep/proj/out/s.json -o frame.png");
}

} // namespace
