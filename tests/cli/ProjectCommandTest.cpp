// brimlow project and --project: project files a user writes, saves and renders the state of.

#include "RunProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using brimlow::test::ProgramRun;
using brimlow::test::RunProgram;

// The effect on a 800x600 layer, its position keyframed from the left to the right edge.
constexpr const char* kProject = R"({
  "compositions": [{
    "name": "Main", "width": 800, "height": 600, "frameRate": 25, "duration": 4,
    "layers": [
      {"name": "Camera", "type": "camera"},
      {"name": "Splats", "type": "solid",
       "effect": {"parameters": {
         "1 Transform Position": {"keyframes": [{"time": 0, "value": [0, 300, 0]},
                                                {"time": 2, "value": [800, 300, 0]}]},
         "1 Color Ramp": "{\"interpolation\":1,\"keys\":[[0.0,0.0],[1.0,0.5]],\"type\":0}"
       }}}
    ]}]
})";

// Fixture for tests that run the built program as a child process and judge it by exit code,
// printed text and the files it leaves. A test usually writes a project into the folder, passes
// its path on a command line, and reads values back through State, so a project file is judged by
// the parameters the effect ends up with.
class ProjectCommandTest : public ::testing::Test {
protected:
    // The name may hold a subfolder, as in "pj/p.json", but that folder must exist already: the
    // stream makes no folders, and a failed open goes unreported here. An existing file of that
    // name is replaced.
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path file = mFolder / name;
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before a program is started on it.
        std::ofstream(file) << text;
        return file.string();
    }
    // Runs the state command and parses its whole output as JSON, so any other text in the
    // captured output would make the parse throw.
    static nlohmann::json State(const std::string& arguments)
    {
        const ProgramRun run = RunProgram("state --json " + arguments, false);
        // An ASSERT cannot stand here, since it returns without a value and this function returns
        // one. The failure is recorded and the run goes on.
        EXPECT_EQ(run.exitCode, 0) << arguments;
        // After a failed run the caller gets a null value. Two failed runs compare equal, but the
        // test has failed by then through the check above; reading a member of null with at()
        // throws, which GoogleTest reports as a failure too.
        return run.exitCode == 0 ? nlohmann::json::parse(run.output) : nlohmann::json();
    }

    // GoogleTest builds a new fixture object for each test, so tests do not share this member and
    // may reuse file names.
    brimlow::test::TempFolder mFolder{"brimlow-project-command"};
};

// Compares the program's reading of a hand-written project with its reading of the file it saved
// from it, then checks some values outright, since two equal states could both be wrong.
TEST_F(ProjectCommandTest, AHandWrittenProjectAndItsSavedFormGiveTheSameState)
{
    const std::string hand = Write("hand.json", kProject);
    const std::string saved = (mFolder / "saved.json").string();
    // The save must succeed before anything else is worth checking, as the comparisons below read
    // the file it writes.
    const ProgramRun save = RunProgram("project save " + hand + " " + saved);
    ASSERT_EQ(save.exitCode, 0) << save.output;
    // The times fall on the first keyframe, between the two, and after the last one at 2 s, all
    // within the 4 s composition.
    for (const char* time : {"0", "1", "2.5"}) {
        const nlohmann::json fromHand = State("--project " + hand + " --time " + time);
        EXPECT_EQ(fromHand, State("--project " + saved + " --time " + time)) << time;
    }
    // Takes the x coordinate, the one component of the position that the keyframes change; y stays
    // at 300.
    const auto position = [](const nlohmann::json& state) {
        return state.at("PackedParameters").at("ModelCpp1").at("transform_position").at(0).get<double>();
    };
    // Position x runs from 0 to 800 in 2 s, so at 1 s it is 400. At 3 s, past the last keyframe,
    // it stays at 800.
    EXPECT_EQ(position(State("--project " + hand + " --time 1")), 400.0) << "halfway between the keyframes";
    EXPECT_EQ(position(State("--project " + hand + " --time 3")), 800.0);
    // In the project the ramp is a text that itself holds JSON. Its first key is [0.0,0.0], so the
    // unpacked ramp starts at 0.
    EXPECT_EQ(State("--project " + hand).at("PackedParameters").at("Ramps1").at("model_effects_splatColor_ramp").at(0),
              0.0);
}

// Checkboxes and popups have no values between their choices: their keyframes hold until the
// next one, whatever interpolation the file gives them. Every keyframe holds after the last, to the
// end of the longest composition the program renders.
TEST_F(ProjectCommandTest, ChoicesAndSwitchesHoldWhateverTheFileAsksAndTheLastKeyHoldsForever)
{
    // The duration is 86401 s because a time must lie before the composition's end: that makes
    // 86400 a time the command accepts. The two choices ask for linear and bezier interpolation,
    // which must have no effect, while the scale beside them does interpolate.
    const std::string file = Write("held.json", R"({"compositions": [{
      "name": "Main", "width": 800, "height": 600, "frameRate": 25, "duration": 86401,
      "layers": [{"name": "Splats", "type": "solid", "effect": {"parameters": {
        "1 Color Blending": {"keyframes": [{"time": 0, "value": 1, "interpolation": "linear"},
                                           {"time": 1, "value": 3}]},
        "1 Show Pivot": {"keyframes": [{"time": 0, "value": false, "interpolation": "bezier"},
                                       {"time": 1, "value": true}]},
        "1 Transform Scale": {"keyframes": [{"time": 0, "value": 0}, {"time": 1, "value": 100}]}}}}]}]})");
    // The scale shows how times are rounded to the host's units: 0.25 s is 7.5 units and becomes
    // 8, giving 8/30, and 0.96 s is 28.8 units and becomes 29, giving 29/30. At 0.96 s the choices
    // must still hold their first values, although the scale is nearly at its end.
    const struct {
        const char* time;
        // The file counts choices from 1 and the packed value from 0, so keyframe values 1 and 3
        // are expected as 0 and 2.
        int blending; // the choice, from 0
        int pivot;
        double scale; // a fraction of the size, at the time in the host's units of 1/30 s
    } cases[] = {
        {"0", 0, 0, 0.0},           {"0.25", 0, 0, 8 / 30.0}, {"0.5", 0, 0, 0.5},
        {"0.96", 0, 0, 29 / 30.0}, {"1", 2, 1, 1.0},         {"86400", 2, 1, 1.0},
    };
    for (const auto& c : cases) {
        const nlohmann::json packs = State("--project " + file + " --time " + c.time).at("PackedParameters");
        EXPECT_EQ(packs.at("ModelConstants1").at("model_effects_splatColor_blending"), c.blending) << c.time;
        EXPECT_EQ(packs.at("ModelCpp1").at("model_showPivot"), c.pivot) << c.time;
        // Fractions such as 8/30 have no exact binary form, so the scale is compared within a
        // tolerance, unlike the whole numbers above.
        EXPECT_NEAR(packs.at("ModelCpp1").at("transform_scale").get<double>(), c.scale, 1e-6) << c.time;
    }
}

// Footage paths in a saved project lead from the saved file's folder, wherever the program runs,
// so that a project saved into another folder, or over itself from elsewhere, still finds them.
TEST_F(ProjectCommandTest, SavedFootagePathsAreRelativeToTheSavedFile)
{
    // Both folders must exist before the files are written, by the fixture as well as by the
    // program's save into "other".
    std::filesystem::create_directories(mFolder / "pj");
    std::filesystem::create_directories(mFolder / "other");
    // The model is copied into "pj" alone, so the project saved into "other" can find it only by a
    // path that leads back there.
    std::filesystem::copy_file(std::filesystem::path(BRIMLOW_SOURCE_DIR) / "samples" / "torus.ply",
                               mFolder / "pj" / "torus.ply");
    // The effect's "1 Model" names a layer, and that layer's "source" names the footage; here both
    // are called torus. The footage path is given relative to the project's own folder.
    Write("pj/p.json", R"({"footage": [{"name": "torus", "file": "torus.ply"}], "compositions": [{
      "name": "Main", "width": 80, "height": 60,
      "layers": [{"name": "Splats", "type": "solid", "effect": {"parameters": {"1 Model": "torus"}}},
                 {"name": "torus", "type": "footage", "source": "torus", "video": false}]}]})");
    // Runs the program with the fixture's folder as its working folder. Project arguments such as
    // "pj/p.json" lead from there, while the "torus.ply" inside the project leads from "pj", so
    // confusing the two bases would lose the model.
    const auto run = [&](const std::string& arguments) {
        const ProgramRun done = RunProgram(arguments, true, "", mFolder.Path());
        EXPECT_EQ(done.exitCode, 0) << arguments << "\n" << done.output;
        return done;
    };
    // The first command saves into another folder, the second saves the project over itself. The
    // copy is made first, so it comes from the hand-written file and not from one the program has
    // already rewritten.
    run("project save pj/p.json other/b.json");
    run("press link --project pj/p.json --save");
    const struct {
        const char* file;
        const char* path;
    } cases[] = {{"pj/p.json", "torus.ply"}, {"other/b.json", "../pj/torus.ply"}};
    // The path must be "torus.ply" beside the model and "../pj/torus.ply" from the sibling folder.
    // Checking the stored text alone would not show that it resolves, so the model is also loaded
    // through it.
    for (const auto& c : cases) {
        std::ifstream stream(mFolder / c.file);
        EXPECT_EQ(nlohmann::json::parse(stream).at("footage").at(0).at("saved").at("path"), c.path) << c.file;
        // This run is given no working folder, unlike the two saves, so the stored path has to
        // resolve from the project file. The splat count is known once the model has been found
        // and read.
        const ProgramRun info = RunProgram("press info --project " + (mFolder / c.file).string());
        EXPECT_NE(info.output.find("\nSplats: 5 000\n"), std::string::npos) << c.file << "\n" << info.output;
    }
}

// A layer starts where the host can still call the effect at every time of the composition: one
// that starts beyond is refused when the project opens, naming the file and the layer, by every
// command; one at either end of the host's times opens, renders and shows its state (state calls
// the effect at render's times).
TEST_F(ProjectCommandTest, ALayerStartBeyondTheHostsTimesIsRefusedWhenTheProjectOpens)
{
    // The start is spliced in without quotes, so it is a JSON number and "-1e9" tests the exponent
    // form. The camera comes first, which makes the effect's layer layers[1] in the expected
    // message.
    const auto withStart = [&](const std::string& name, const std::string& start) {
        return Write(name, R"({"compositions": [{"name": "C", "width": 10, "height": 10, "duration": 10, "layers": [
            {"name": "Camera", "type": "camera"},
            {"name": "S", "type": "solid", "start": )" + start + R"(, "in": 0, "out": 10, "effect": {}}]}]})");
    };
    const std::string out = (mFolder / "out").string();
    // A layer's own time is the composition's time less its start, and it must stay within
    // 71582788 s either way. With a 10 s composition, a start of -71582778 reaches 71582788 at the
    // end and passes, while -71582779 reaches 71582789. At time 0 a start of 71582788 gives
    // -71582788 and passes, while 71582789 goes one second beyond.
    const struct {
        std::string start;
        std::string refusal; // none: opens
    } cases[] = {
        {"-1e9", "-1000000000"},
        {"1e9", "1000000000"},
        {"-71582779", "-71582779"}, // its time at the composition's end would be one second too far
        {"71582789", "71582789"},
        {"-71582778", ""},
        {"71582788", ""},
    };
    for (const auto& c : cases) {
        const std::string file = withStart("start.json", c.start);
        // Times 0 and 9.9 lie near the two ends of the composition, where a start that is too late
        // or too early would show. The output names differ by extension, so a file left by either
        // writing command can be told apart.
        const struct {
            std::string name;
            std::string arguments;
        } commands[] = {
            {"project show", file},
            {"project save", file + " " + out + ".json"},
            {"render", "--project " + file + " --time 0 -o " + out + ".png"},
            {"render", "--project " + file + " --time 9.9 -o " + out + ".png"},
            {"state", "--project " + file},
            {"state", "--project " + file + " --time 9.9"},
        };
        for (const auto& command : commands) {
            const std::string arguments = command.name + " " + command.arguments;
            SCOPED_TRACE(arguments);
            const ProgramRun run = RunProgram(arguments);
            if (c.refusal.empty()) {
                EXPECT_EQ(run.exitCode, 0) << run.output;
                continue;
            }
            EXPECT_EQ(run.exitCode, 1);
            // The whole output is compared, so the refusal must be the same single line whichever
            // command opens the project. The start is shown in plain digits, -1000000000 for
            // "-1e9".
            EXPECT_EQ(run.output, "brimlow " + command.name + ": " + file + ": compositions[0].layers[1].start: " +
                                      c.refusal +
                                      " lies beyond the host's times: a layer of this composition starts from "
                                      "-71582778 to 71582788 s, so that its own times stay within 71582788 s either "
                                      "way (at 30 units a second)\n");
            EXPECT_FALSE(std::filesystem::exists(out + ".json") || std::filesystem::exists(out + ".png"));
        }
        // Clears what an accepted case wrote, so that the next case's check for missing files does
        // not depend on the order of the table. Removing a file that does not exist is no error.
        std::filesystem::remove(out + ".json");
        std::filesystem::remove(out + ".png");
    }
}

// A host shows a composition's times only: `state`, as `render`, refuses a time from its end on
// with one message naming its range, and takes the composition's time where the effect's layer
// starts later (its keyframes lie in the composition's time).
TEST_F(ProjectCommandTest, StateTakesTheCompositionsTimesAsRenderDoes)
{
    // Changes the shared project in memory: layers[1] is the effect's layer, which now starts 1 s
    // into the 4 s composition while its keyframes stay at 0 and 2 s.
    nlohmann::json project = nlohmann::json::parse(kProject);
    project["compositions"][0]["layers"][1]["start"] = 1;
    const std::string file = Write("late.json", project.dump());
    const std::string beyond = ": --time takes a time within the composition \"Main\", from 0 to before its end at 4 "
                               "seconds, not ";
    // A time is echoed as typed, or with as many digits: 4.0000001 is not '4'.
    for (const char* time : {"4", "100", "4.0000001"}) {
        // Both commands must word the refusal alike apart from their own name. Render alone is
        // given an output file.
        for (const std::string& command : {std::string("state"), std::string("render")}) {
            const ProgramRun run = RunProgram(command + " --project " + file + " --time " + time +
                                              (command == "render" ? " -o " + (mFolder / "f.png").string() : ""));
            EXPECT_EQ(run.exitCode, 2) << command << " " << time;
            EXPECT_EQ(run.output, "brimlow " + command + beyond + "'" + time + "'\n");
        }
    }
    const auto position = [](const nlohmann::json& state) {
        return state.at("PackedParameters").at("ModelCpp1").at("transform_position").at(0).get<double>();
    };
    // Time 0 lies before the layer's start and is still answered. At 1 s the layer's own time is
    // 0, so keyframes counted from the layer's start would give 0 there instead of 400.
    EXPECT_EQ(position(State("--project " + file + " --time 0")), 0.0) << "the first keyframe";
    EXPECT_EQ(position(State("--project " + file + " --time 1")), 400.0) << "halfway between the keyframes";
    // At 25 frames a second the composition has 100 frames, and the last, frame 99, is at 3.96 s.
    EXPECT_EQ(position(State("--project " + file + " --time 3.96")), 800.0);
}

// --comp and --layer name what the project must have: a name it lacks is a usage error (exit code
// 2) that lists where the effect is, as every command that takes them words it; only a project
// without the effect, asked for none by name, is a failure of the project (exit code 1).
TEST_F(ProjectCommandTest, ACompositionOrLayerTheProjectLacksIsAUsageErrorListingTheEffectsLayers)
{
    // Builds one composition from a name and ready-made JSON for its layers. The name is inserted
    // as it is, so it must already be valid inside a JSON text.
    const auto comp = [](const std::string& name, const std::string& layers) {
        return R"({"name": ")" + name + R"(", "width": 10, "height": 10, "layers": [)" + layers + "]}";
    };
    const std::string effect = R"({"name": "Splats", "type": "solid", "effect": {}})";
    const std::string two =
        Write("two.json", R"({"compositions": [)" + comp("Main", R"({"name": "Camera", "type": "camera"}, )" + effect) +
                              ", " + comp("Wide", R"({"name": "S\u001b[2J", "type": "solid", "effect": {}})") + "]}");
    const std::string none = Write("none.json", R"({"compositions": [)" + comp("C", R"({"name": "A", "type": "null"})") + "]}");
    // Ten compositions with the effect are more than the message lists: it names eight and ends
    // with "and 2 more".
    std::string comps;
    for (int n = 1; n <= 10; ++n)
        comps.append(n > 1 ? ", " : "").append(comp(std::string("C") + std::to_string(n), effect));
    const std::string many = Write("many.json", R"({"compositions": [)" + comps + "]}");

    const std::string onTwo = "; the effect is on layer \"Splats\" in \"Main\", layer \"S\\x1b[2J\" in \"Wide\"";
    const std::string out = (mFolder / "out").string();
    // The export case has the shell's printf produce a real escape character in the argument, so a
    // name from the command line must be escaped like one from the project. The project without
    // the effect appears twice: asked for layer "A" it is a usage error, asked for nothing by name
    // it is a failure of the project.
    const struct {
        std::string arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {"state --project " + two + " --layer Nothing", 2,
         "brimlow state: the project has no layer \"Nothing\" with the effect" + onTwo},
        {"params --project " + two + " --comp Nothing", 2,
         "brimlow params: the project has no layer with the effect in the composition \"Nothing\"" + onTwo},
        {"render --project " + two + " --comp Wide --layer Camera -o " + out + ".png", 2,
         "brimlow render: the project has no layer \"Camera\" with the effect in the composition \"Wide\"" + onTwo},
        {"export --project " + two + " --layer \"$(printf 'X\\033')\" -o " + out + ".ply", 2,
         "brimlow export: the project has no layer \"X\\x1b\" with the effect" + onTwo},
        {"press info --project " + two + " --layer Camera", 2,
         "brimlow press: the project has no layer \"Camera\" with the effect" + onTwo},
        {"state --project " + none + " --layer A", 2,
         "brimlow state: the project has no layer \"A\" with the effect; no layer has the effect"},
        {"state --project " + none, 1, "brimlow state: the project has no layer with the effect"},
        {"state --project " + many + " --comp C11", 2,
         "brimlow state: the project has no layer with the effect in the composition \"C11\"; the effect is on layer "
         "\"Splats\" in \"C1\", layer \"Splats\" in \"C2\", layer \"Splats\" in \"C3\", layer \"Splats\" in \"C4\", "
         "layer \"Splats\" in \"C5\", layer \"Splats\" in \"C6\", layer \"Splats\" in \"C7\", layer \"Splats\" in "
         "\"C8\", and 2 more"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        EXPECT_EQ(run.output, c.message + "\n") << c.arguments;
        EXPECT_FALSE(std::filesystem::exists(out + ".png") || std::filesystem::exists(out + ".ply")) << c.arguments;
    }
}

// Names of a project reach the terminal escaped: a control character (here ESC, BEL, DEL and the
// C1 control CSI) in a composition's, a layer's or footage's name is printed as "\xNN" by every
// command that prints names, while the project keeps the name as it is.
TEST_F(ProjectCommandTest, CommandsPrintTheProjectsNamesWithTheirControlCharactersEscaped)
{
    std::filesystem::copy_file(std::filesystem::path(BRIMLOW_SOURCE_DIR) / "samples" / "torus.ply", mFolder / "torus.ply");
    const std::string file = Write("names.json", R"({"footage": [{"name": "t\u009b31m", "file": "torus.ply"}],
      "compositions": [{"name": "C\u001b]0;title\u0007", "width": 80, "height": 60, "duration": 2, "layers": [
        {"name": "S\u001b[2J", "type": "solid", "parent": "N\u007f", "effect": {"parameters": {"1 Model": "F\u009b"}}},
        {"name": "F\u009b", "type": "footage", "source": "t\u009b31m", "video": false},
        {"name": "N\u007f", "type": "null"}]}]})");
    // The refused time and frame range both follow from the 2 s duration: 2 is already the end,
    // and at 30 frames a second, with no rate in the file, the frames are 0 to 59. These messages
    // matter here because they quote the composition's name.
    const struct {
        std::string arguments;
        int exitCode;
        std::vector<std::string> shown;
    } cases[] = {
        {"project show " + file, 0,
         {"footage \"t\\xc2\\x9b31m\": ", "composition \"C\\x1b]0;title\\x07\": 80 x 60",
          "  layer \"S\\x1b[2J\" ", ", parent \"N\\x7f\"\n", "  layer \"F\\xc2\\x9b\" "}},
        {"params --project " + file, 0, {R"("F\xc2\x9b")"}},
        {"state --project " + file + " --time 2", 2,
         {"brimlow state: --time takes a time within the composition \"C\\x1b]0;title\\x07\", from 0 to before its "
          "end at 2 seconds, not '2'\n"}},
        {"state --project " + file + " --layer F", 2, {"; the effect is on layer \"S\\x1b[2J\" in \"C\\x1b]0;title\\x07\"\n"}},
        {"render --project " + file + " --frames 0-60 -o " + (mFolder / "f_##.png").string(), 2,
         {"brimlow render: --frames takes frames within the composition \"C\\x1b]0;title\\x07\", 0-59 at 30 frames "
          "a second, not '0-60'\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        for (const std::string& shown : c.shown)
            EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
        // Looks for the raw bytes anywhere in the output, not just in the expected texts. 9B is
        // the second byte of U+009B in UTF-8, so an unescaped one is caught as well.
        for (const char control : {'\x1b', '\x07', '\x7f', '\x9b'})
            EXPECT_EQ(run.output.find(control), std::string::npos) << static_cast<int>(control) << "\n" << run.output;
    }
    // Escaping belongs to printing alone. The saved file is parsed again and its names must hold
    // the real control characters, not the text "\x1b".
    const std::string saved = (mFolder / "saved.json").string();
    ASSERT_EQ(RunProgram("project save " + file + " " + saved).exitCode, 0);
    std::ifstream stream(saved);
    const nlohmann::json project = nlohmann::json::parse(stream);
    EXPECT_EQ(project.at("compositions").at(0).at("name"), "C\u001b]0;title\u0007");
    EXPECT_EQ(project.at("compositions").at(0).at("layers").at(0).at("name"), "S\u001b[2J");
}

// Checks that the list shows the project's values where the project gives them, and a value as
// well for a parameter it leaves out.
TEST_F(ProjectCommandTest, ParamsListTheValuesOfTheProjectsInstance)
{
    const ProgramRun run = RunProgram("params --project " + Write("params.json", kProject));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Returns the text from the parameter's name to the end of its line, or an empty text if the
    // name is absent, in which case the checks below fail. The spaces around the name keep it from
    // matching inside a longer word.
    const auto line = [&](const std::string& name) {
        const size_t start = run.output.find("  " + name + " ");
        return start == std::string::npos ? std::string() : run.output.substr(start, run.output.find('\n', start) - start);
    };
    // The project gives this keyframe no interpolation and whole numbers; the list shows it as
    // linear, with the numbers as 0.0 and 300.0.
    EXPECT_NE(line("1 Transform Position").find(R"({"keyframes":[{"interpolation":"linear","time":0.0,"value":[0.0,300.0,0.0]})"),
              std::string::npos)
        << line("1 Transform Position");
    EXPECT_NE(line("1 Color Ramp").find(R"([[0.0,0.0],[1.0,0.5]])"), std::string::npos) << line("1 Color Ramp");
    // The project does not mention this parameter, so the value listed is the one it has without
    // being set.
    EXPECT_NE(line("1 Show Model").find("  true"), std::string::npos) << line("1 Show Model");
}

TEST_F(ProjectCommandTest, NewShowAndTheirErrors)
{
    const std::string file = (mFolder / "new.json").string();
    // The path must be free, as the command refuses a file that exists. The second run, on the
    // file the first one made, shows that refusal.
    std::filesystem::remove(file);
    EXPECT_EQ(RunProgram("project new " + file).exitCode, 0);
    const ProgramRun again = RunProgram("project new " + file);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.output.find("exists already"), std::string::npos) << again.output;
    const ProgramRun show = RunProgram("project show " + file);
    EXPECT_EQ(show.exitCode, 0) << show.output;
    // These are the values a new project gets without being asked for any. The parameter count is
    // exact, so adding or removing a parameter of the effect changes this line.
    EXPECT_NE(show.output.find("composition \"Main\": 1920 x 1080, 30 fps, 10 s"), std::string::npos) << show.output;
    EXPECT_NE(show.output.find("effect Brimlow: 1481 parameters, 0 keyframed"), std::string::npos) << show.output;

    const std::string broken = Write("broken.json", R"({"compositions": [{"name": "C", "width": 10}]})");
    // Faults inside a project file end with exit code 1, not the 2 of a usage error, and the
    // message gives the place in the file. The cycle's text stops at the opening quote, so either
    // of the two layers may be the one named.
    const struct {
        std::string arguments;
        int exitCode;
        std::string text;
    } cases[] = {
        {"project show " + broken, 1, broken + ": compositions[0]: \"height\" is missing"},
        {"state --project " + broken, 1, broken + ": compositions[0]: \"height\" is missing"},
        {"project show " + Write("listless.json", R"({"compositions": [{"name": "C", "width": 10, "height": 10,
                                                         "layers": {}}]})"),
         1, "compositions[0].layers: a list of layers was expected, not {}"},
        {"project show " + Write("cycle.json", R"({"compositions": [{"name": "C", "width": 10, "height": 10, "layers": [
                                                  {"name": "A", "type": "null", "parent": "B"},
                                                  {"name": "B", "type": "null", "parent": "A"}]}]})"),
         1, "the parents make a cycle, \""},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
    }
}

} // namespace
