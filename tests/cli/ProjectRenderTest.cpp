// brimlow render --project and brimlow export --project: a project's composition through the effect.

#include "PngImage.h"
#include "RunProgram.h"
#include "StoppingProgram.h"
#include "TorusProject.h"
#include "Source/Brimlow/PlyFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

using namespace brimlow::test;
using nlohmann::json;

// A file whose header the reader takes and whose splats it cannot: imported as footage, never
// loaded as a model.
const std::string kNoModel = "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\nend_header\n";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The project of TorusProject with more footage: each file on a layer of its own name, below the
// effect's.
json WithFootage(json project, const std::vector<std::pair<std::string, std::filesystem::path>>& files)
{
    for (const auto& [name, file] : files) {
        project["footage"].push_back({{"name", name}, {"file", file.string()}});
        project["compositions"][0]["layers"].push_back(
            {{"name", name}, {"type", "footage"}, {"source", name}, {"video", false}});
    }
    return project;
}

// A checkbox's keyframes, held from each time (composition seconds) to the next.
json Switched(const std::vector<std::pair<double, bool>>& keys)
{
    json keyframes = json::array();
    for (const auto& [time, on] : keys)
        keyframes.push_back({{"time", time}, {"value", on}});
    return {{"keyframes", keyframes}};
}

class ProjectRenderTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const json& project) const { return WriteProject(mDir / name, project); }
    // Renders and reads the frame back; an empty image when the program failed.
    PngImage Render(const std::string& arguments) const
    {
        const std::filesystem::path frame = mDir / "frame.png";
        std::filesystem::remove(frame);
        const ProgramRun run = RunProgram("render " + arguments + " -o " + frame.string());
        EXPECT_EQ(run.exitCode, 0) << arguments << "\n" << run.output;
        return ReadPng(frame);
    }

    TempFolder mDir{"brimlow-project-render"};
};

TEST_F(ProjectRenderTest, FramesFollowKeyframesAtTheCompositionsTime)
{
    // The effect's layer starts at 1 s: keyframe times are the composition's, frames are asked in it.
    json project = TorusProject({{"1 Transform Position",
                                  {{"keyframes", {{{"time", 1}, {"value", {32, 36, 0}}}, {{"time", 3}, {"value", {96, 36, 0}}}}}}}});
    project["compositions"][0]["layers"][1]["start"] = 1;
    const std::string file = Write("moving.json", project);
    const struct {
        const char* time;
        double x;
    } cases[] = {{"1", 32.0}, {"2", 64.0}, {"3", 96.0}};
    for (const auto& c : cases) {
        const PngImage frame = Render("--project " + file + " --time " + c.time);
        ASSERT_EQ(frame.width, 128u) << "the composition's size";
        ASSERT_EQ(frame.height, 72u);
        const Coverage coverage = CoverageOf(frame);
        EXPECT_GT(coverage.alpha, 50.0) << c.time;
        EXPECT_NEAR(coverage.x, c.x, 2.0) << "at " << c.time << " s";
    }
}

TEST_F(ProjectRenderTest, WithoutOutputTheFrameGoesBesideTheProject)
{
    const std::string file = Write("beside.json", TorusProject());
    const ProgramRun run = RunProgram("render --project " + file);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadPng(mDir / "beside.png").width, 128u);

    const ProgramRun frames = RunProgram("render --project " + file + " --frames 24-25");
    ASSERT_EQ(frames.exitCode, 0) << frames.output;
    EXPECT_TRUE(std::filesystem::exists(mDir / "beside_0024.png"));
    EXPECT_TRUE(std::filesystem::exists(mDir / "beside_0025.png"));
}

// A point light in front of one side of the model, fading out smoothly over 80 pixels: that side is lit,
// the other one hardly.
TEST_F(ProjectRenderTest, ALightLayerLightsTheSideItStandsOn)
{
    const PngImage unlit = Render("--project " + Write("unlit.json", TorusProject()));
    // The mean brightness of a side lit by the light, relative to the unlit frame.
    const auto litShare = [&](const PngImage& lit, bool leftSide) {
        double share = 0.0;
        int count = 0;
        for (uint32_t y = 0; y < lit.height; ++y)
            for (uint32_t x = leftSide ? 0 : lit.width / 2; x < (leftSide ? lit.width / 2 : lit.width); ++x) {
                const uint8_t* before = unlit.At(x, y);
                const uint8_t* after = lit.At(x, y);
                const int brightness = before[0] + before[1] + before[2];
                if (before[3] < 200 || brightness < 60)
                    continue;
                share += double(after[0] + after[1] + after[2]) / brightness;
                ++count;
            }
        return count > 0 ? share / count : 0.0;
    };
    for (const bool fromLeft : {true, false}) {
        const json light = {{"name", "Light"}, {"type", "light"}, {"lightType", "point"},
                            {"transform", {{"Position", {fromLeft ? 32 : 96, 36, -30}}, {"Falloff Distance", 80}, {"Falloff", 2}}}};
        const PngImage lit = Render("--project " + Write("lit.json", TorusProject({}, json::array({light}))));
        ASSERT_EQ(lit.rgba.size(), unlit.rgba.size());
        EXPECT_NE(lit.rgba, unlit.rgba);
        const double left = litShare(lit, true);
        const double right = litShare(lit, false);
        EXPECT_GT(fromLeft ? left : right, 1.5 * (fromLeft ? right : left)) << "left " << left << ", right " << right;
    }
}

// A layer adds nothing to its composition before its in point and from its out point on.
TEST_F(ProjectRenderTest, ALayerDrawsOnlyBetweenItsInAndOutPoints)
{
    json project = TorusProject();
    project["compositions"][0]["layers"][1]["in"] = 1;
    project["compositions"][0]["layers"][1]["out"] = 2;
    const std::string file = Write("timed.json", project);
    const struct {
        const char* time;
        bool drawn;
    } cases[] = {{"0.5", false}, {"1", true}, {"1.96", true}, {"2", false}, {"3", false}};
    for (const auto& c : cases) {
        const PngImage frame = Render("--project " + file + " --time " + c.time);
        ASSERT_EQ(frame.width, 128u) << c.time;
        const double alpha = CoverageOf(frame).alpha;
        EXPECT_TRUE(c.drawn ? alpha > 50.0 : alpha == 0.0) << alpha << " at " << c.time << " s";
    }
}

// A host renders a composition's frames only: a time or a frame outside it is a usage error that
// names the composition's range, before anything is written.
TEST_F(ProjectRenderTest, TimesAndFramesOutsideTheCompositionAreRefused)
{
    const std::string file = Write("short.json", TorusProject()); // 4 s at 25 frames a second: frames 0-99
    const std::string frames = "brimlow render: --frames takes frames within the composition \"Main\", 0-99 at 25 "
                               "frames a second, not ";
    const std::string time = "brimlow render: --time takes a time within the composition \"Main\", from 0 to "
                             "before its end at 4 seconds, not ";
    const struct {
        std::string options;
        std::string refusal; // none: rendered
    } cases[] = {
        {"--frames 0-1000000", frames + "'0-1000000'"},
        {"--frames 99-100", frames + "'99-100'"},
        {"--time 50", time + "'50'"},
        {"--time 4", time + "'4'"},
        {"--frames 98-99", ""},
        {"--time 3.99", ""},
    };
    for (const auto& c : cases) {
        // A range that ran away would write frames for hours.
        const ProgramRun run = RunProgram(
            "render --project " + file + " " + c.options + " -o " + (mDir / "f_##.png").string(), true, "timeout 120");
        EXPECT_EQ(run.exitCode, c.refusal.empty() ? 0 : 2) << c.options << "\n" << run.output;
        EXPECT_EQ(run.output, c.refusal.empty() ? "" : c.refusal + "\n") << c.options;
        size_t written = 0;
        for (const auto& entry : std::filesystem::directory_iterator(mDir.Path()))
            written += entry.path().extension() == ".png" ? 1 : 0;
        EXPECT_EQ(written, c.refusal.empty() ? (c.options.starts_with("--frames") ? 2u : 1u) : 0u) << c.options;
        for (const auto& name : {"f_##.png", "f_98.png", "f_99.png"})
            std::filesystem::remove(mDir / name);
    }
}

// Every frame of a composition at one downsample has one size, where the effect draws and where
// its layer is outside its in and out points: the layer's size times the factor, truncated.
TEST_F(ProjectRenderTest, EveryFrameOfACompositionHasOneSizeAtADownsample)
{
    const struct {
        int width, height, downsample;
        uint32_t frameWidth, frameHeight;
    } cases[] = {{960, 540, 8, 120, 67}, {320, 180, 7, 45, 25}};
    for (const auto& c : cases) {
        json project = TorusProject();
        project["compositions"][0]["width"] = c.width;
        project["compositions"][0]["height"] = c.height;
        project["compositions"][0]["layers"][1]["in"] = 0.04; // frame 0 before the effect's layer, frame 1 in it
        const std::string file = Write("sizes.json", project);
        const ProgramRun run = RunProgram("render --project " + file + " --frames 0-1 --downsample " +
                                          std::to_string(c.downsample) + " -o " + (mDir / "s_#.png").string());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        for (const char* name : {"s_0.png", "s_1.png"}) {
            const PngImage frame = ReadPng(mDir / name);
            EXPECT_EQ(frame.width, c.frameWidth) << name << " of " << c.width << "x" << c.height;
            EXPECT_EQ(frame.height, c.frameHeight) << name << " of " << c.width << "x" << c.height;
        }
        EXPECT_EQ(CoverageOf(ReadPng(mDir / "s_0.png")).alpha, 0.0) << "the layer is not active yet";
        EXPECT_GT(CoverageOf(ReadPng(mDir / "s_1.png")).alpha, 0.0);
    }
}

// A model the effect cannot load is left out of the frame, and the effect says why: the program
// passes that on and fails, for a project's model and for a quick look at one.
TEST_F(ProjectRenderTest, AModelThatFailsToLoadIsNamedAndFailsTheRender)
{
    const std::filesystem::path broken = mDir.Write("broken.ply", kNoModel);
    json project = TorusProject();
    project["footage"][0]["file"] = broken.string();
    const std::string file = Write("broken.json", project);
    const std::filesystem::path frame = mDir / "frame_0.png";
    const std::string failed = "Failed to load model \"" + broken.string() + "\"";
    const struct {
        std::string arguments;
        std::string text;
        bool written;
    } cases[] = {
        {"render --project " + file + " -o " + (mDir / "frame_#.png").string() + " --frames 0-1",
         "brimlow render: frame 0: " + failed, true},
        {"render " + broken.string() + " --size 32x32 -o " + frame.string(), "brimlow render: " + failed, false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(frame);
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << c.arguments << "\n" << run.output;
        EXPECT_EQ(std::filesystem::exists(frame), c.written) << "the frame as the effect drew it" << c.arguments;
    }
}

// The effect says once that a model failed to load and draws later frames without it; the program
// names every frame drawn without a model that it should hold, in runs, with the system's reason
// where the file cannot be read. The render pauses as it writes frames 1, 2 and 4 while the test
// takes slot 1's model away, brings it back and takes it away again; slot 3's goes with it the
// first time, for good (the effect's one message of frame 2 is about slot 1's). Slot 2's file is
// no model; its slot is shown until frame 3.
TEST_F(ProjectRenderTest, EveryFrameDrawnWithoutAModelIsNamed)
{
    const std::filesystem::path model = mDir / "m.ply";
    const std::filesystem::path away = mDir / "m.away";
    const std::filesystem::path other = mDir / "k.ply";
    for (const std::filesystem::path& copy : {model, other})
        std::filesystem::copy_file(std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply", copy);
    const std::filesystem::path none = mDir.Write("none.ply", kNoModel);
    json project = WithFootage(TorusProject({{"2 Model", "none"},
                                             {"2 Show Model", Switched({{0, true}, {0.14, false}})},
                                             {"3 Model", "other"}}),
                               {{"none", none}, {"other", other}});
    project["footage"][0]["file"] = model.string();
    StoppingProgram run({"render", "--project", Write("gone.json", project), "--frames", "0-5", "-o",
                         (mDir / "f_#.png").string()},
                        "pause:2,3,5", {.errors = mDir / "errors.txt"});
    const std::function<void()> changes[] = {
        [&] {
            std::filesystem::rename(model, away);
            std::filesystem::remove(other);
        },
        [&] { std::filesystem::rename(away, model); },
        [&] { std::filesystem::rename(model, away); },
    };
    for (const auto& change : changes) {
        ASSERT_TRUE(run.WaitForTheMoment());
        change();
        ASSERT_TRUE(run.Go());
    }
    const int status = run.WaitForTheEnd();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;

    const std::vector<std::string> lines = Lines(mDir.Read("errors.txt"));
    const std::string failed = "Failed to load model ";
    const std::string missing = "\" not drawn: No such file or directory";
    const std::vector<std::string> expected = {
        "brimlow render: frame 0: " + failed + "\"" + none.string() + "\": ",
        "brimlow render: frame 2: " + failed + "\"" + model.string() + "\": ",
        "brimlow render: frames 0-3: model \"" + none.string() + "\" not drawn",
        "brimlow render: frame 2: model \"" + model.string() + missing,
        "brimlow render: frames 2-5: model \"" + other.string() + missing,
        "brimlow render: frame 5: model \"" + model.string() + missing,
    };
    ASSERT_EQ(lines.size(), expected.size()) << mDir.Read("errors.txt");
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(failed) != std::string::npos)
            EXPECT_TRUE(lines[i].starts_with(expected[i])) << lines[i] << "\nnot " << expected[i];
        else
            EXPECT_EQ(lines[i], expected[i]);
    }
    EXPECT_NE(lines[1].find("Failed to open the file."), std::string::npos) << lines[1];
    for (const char* frame : {"f_0.png", "f_5.png"})
        EXPECT_EQ(ReadPng(mDir / frame).width, 128u) << frame << " is written as the effect drew it";
}

// A model taken away after the host has looked at it for a frame and before the effect looks for
// it is named for that frame alone: brought back as it was (renamed), it is the version the effect
// drew before, and the frames that draw it again are not named.
TEST_F(ProjectRenderTest, AModelTakenAwayAsTheEffectLooksForItIsNamedForThatFrameAlone)
{
    const std::filesystem::path model = mDir / "m.ply";
    const std::filesystem::path away = mDir / "m.away";
    std::filesystem::copy_file(std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply", model);
    json project = TorusProject();
    project["footage"][0]["file"] = model.string();
    StoppingProgram run({"render", "--project", Write("away.json", project), "--frames", "0-2", "-o",
                         (mDir / "f_#.png").string()},
                        "look:1:m.ply pause:2", {.errors = mDir / "errors.txt"});
    ASSERT_TRUE(run.WaitForTheMoment()) << "the effect looks for frame 1's model";
    std::filesystem::rename(model, away);
    ASSERT_TRUE(run.Go());
    ASSERT_TRUE(run.WaitForTheMoment()) << "frame 1 is written";
    std::filesystem::rename(away, model);
    ASSERT_TRUE(run.Go());
    const int status = run.WaitForTheEnd();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;

    const std::vector<std::string> lines = Lines(mDir.Read("errors.txt"));
    ASSERT_EQ(lines.size(), 2u) << mDir.Read("errors.txt");
    EXPECT_TRUE(lines[0].starts_with("brimlow render: frame 1: Failed to load model \"" + model.string() + "\": "))
        << lines[0];
    EXPECT_EQ(lines[1], "brimlow render: frame 1: model \"" + model.string() + "\" not drawn: No such file or directory");
    EXPECT_GT(CoverageOf(ReadPng(mDir / "f_2.png")).alpha, 0.0) << "frame 2 draws the model";
}

// The host's compute cache keeps to the budget the environment gives: a model larger than 1 MiB,
// shown at frame 1 alone, pushes the failed load of slot 1's file, which is no model, out of a budget
// of 1 MiB, so that the effect reads the file again at frame 2 and says so again; a budget that holds
// both keeps the failed load, which the effect says once. A budget that is no whole number of MiB
// from 1 is refused before any work.
TEST_F(ProjectRenderTest, TheComputeCacheKeepsToTheBudgetOfTheEnvironment)
{
    const std::filesystem::path none = mDir.Write("none.ply", kNoModel);
    const std::filesystem::path large =
        mDir.Write("large.ply", fixtures::PlainFile(fixtures::RandomSplats(80000, 0, 1), 0)); // 1.4 MB converted
    const json project = WithFootage(TorusProject({{"1 Model", "none"},
                                                   {"1 Show Model", Switched({{0, true}, {0.02, false}, {0.06, true}})},
                                                   {"2 Model", "large"},
                                                   {"2 Show Model", Switched({{0, false}, {0.02, true}, {0.06, false}})}}),
                                     {{"none", none}, {"large", large}});
    const std::string arguments =
        "render --project " + Write("budget.json", project) + " --frames 0-2 -o " + (mDir / "f_#.png").string();
    const std::string said = "Failed to load model \"" + none.string() + "\": ";

    const struct {
        std::string mebibytes;
        std::vector<int> loadsFailed; // the frames at which the effect reads slot 1's file
    } budgets[] = {{"1", {0, 2}}, {"16", {0}}};
    for (const auto& budget : budgets) {
        SCOPED_TRACE(budget.mebibytes + " MiB");
        const ProgramRun run = RunProgram(arguments, true, "BRIMLOW_CACHE_MIB=" + budget.mebibytes);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        const std::vector<std::string> lines = Lines(run.output);
        const size_t loads = budget.loadsFailed.size();
        ASSERT_EQ(lines.size(), loads + 2) << run.output;
        for (size_t line = 0; line < loads; ++line)
            EXPECT_TRUE(lines[line].starts_with("brimlow render: frame " + std::to_string(budget.loadsFailed[line]) +
                                                ": " + said))
                << lines[line];
        EXPECT_EQ(lines[loads], "brimlow render: frame 0: model \"" + none.string() + "\" not drawn");
        EXPECT_EQ(lines[loads + 1], "brimlow render: frame 2: model \"" + none.string() + "\" not drawn");
    }

    std::filesystem::remove(mDir / "f_0.png");
    const ProgramRun refused = RunProgram(arguments, true, "BRIMLOW_CACHE_MIB=0");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output,
              "brimlow render: BRIMLOW_CACHE_MIB takes a whole number of MiB from 1 to 17592186044415, not '0'\n");
    EXPECT_FALSE(std::filesystem::exists(mDir / "f_0.png"));
}

TEST_F(ProjectRenderTest, TheInstanceIsChosenByCompositionAndLayer)
{
    json project = TorusProject();
    json second = project["compositions"][0];
    second["name"] = "Wide";
    second["width"] = 160;
    project["compositions"].push_back(second);
    const std::string file = Write("two.json", project);
    EXPECT_EQ(Render("--project " + file).width, 128u) << "the first";
    EXPECT_EQ(Render("--project " + file + " --comp Wide --layer Splats").width, 160u);

    const ProgramRun run = RunProgram("render --project " + file + " --comp Wide --layer Camera -o " +
                                      (mDir / "none.png").string());
    EXPECT_EQ(run.exitCode, 2) << "a usage error";
    EXPECT_NE(run.output.find("the project has no layer \"Camera\" with the effect in the composition \"Wide\""),
              std::string::npos)
        << run.output;
}

TEST_F(ProjectRenderTest, WrongProjectOptionsAreErrors)
{
    const std::string file = Write("any.json", TorusProject());
    const std::string out = " -o " + (mDir / "f.png").string();
    const std::string model = std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply";
    std::filesystem::create_directory(mDir / "folder.json");
    // A number too large for any value, as the 12th character of line 2.
    mDir.Write("huge.json", "{\"footage\":\n  [], \"x\": -" + std::string(400, '9') + "}");
    const auto sized = [&](const std::string& name, const json& width) {
        json project = TorusProject();
        project["compositions"][0]["width"] = width;
        return Write(name, project);
    };
    const std::string width = ": compositions[0].width: ";
    const struct {
        std::string arguments;
        int exitCode;
        std::string text;
    } cases[] = {
        {"render --project " + (mDir / "missing.json").string() + out, 1,
         "missing.json: cannot be read: No such file or directory"},
        {"render --project " + (mDir / "folder.json").string() + out, 1, "folder.json: cannot be read: Is a directory"},
        {"render --project " + (mDir / "huge.json").string() + out, 1,
         "huge.json: at line 2, column 12: the number -" + std::string(23, '9') +
             "... is too large (the largest is about 1.8e308)"},
        {"render --project " + sized("wide.json", 1e300) + out, 1,
         "wide.json" + width + "1e+300 pixels is too large: a composition is at most 30000 pixels wide"},
        {"render --project " + sized("int.json", int64_t{1} << 31) + out, 1,
         "int.json" + width + "2147483648 pixels is too large: a composition is at most 30000 pixels wide"},
        {"render --project " + sized("half.json", 960.5) + out, 1,
         "half.json" + width + "a whole number of pixels from 1 to 30000 was expected, not 960.5"},
        {"render --project " + sized("none.json", 0) + out, 1,
         "none.json" + width + "a whole number of pixels from 1 to 30000 was expected, not 0"},
        {"render --project " + file + " --comp Nothing" + out, 2,
         "the project has no layer with the effect in the composition \"Nothing\""},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << c.arguments << "\n" << run.output;
        EXPECT_FALSE(std::filesystem::exists(mDir / "f.png"));
    }
}

TEST_F(ProjectRenderTest, ExportWritesTheProjectsSplatsThroughTheExportButton)
{
    const std::filesystem::path out = mDir / "scene.ply";
    const ProgramRun run = RunProgram("export --project " + Write("export.json", TorusProject()) + " -o " + out.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "The scene has been successfully exported.\n" + out.string() + "\n");
    const ProgramRun info = RunProgram("info " + out.string() + " --quality 0");
    EXPECT_NE(info.output.find("Splats: 5000\n"), std::string::npos) << info.output;
}

TEST_F(ProjectRenderTest, ExportOfAProjectWithoutModelsWritesNothing)
{
    const std::filesystem::path out = mDir / "empty.ply";
    const ProgramRun run = RunProgram("export --project " + Write("empty.json", TorusProject({{"1 Model", nullptr}})) +
                                      " -o " + out.string());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "brimlow export: No splats to export.\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
