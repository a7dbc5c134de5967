// A model's path may hold any character the file system takes, in its folders and its file name:
// the program renders, exports and shows it through the effect as it does a model of an ASCII
// path, with the same bytes out. A name that is not UTF-8 has no form the plug-ins could be given,
// and is refused before anything is written.
#include "PngImage.h"
#include "RunProgram.h"
#include "TorusProject.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using brimlow::test::ProgramRun;
using brimlow::test::RunProgram;

// The path as one word of the shell: in single quotes, a single quote as '\''.
std::string Quoted(const std::filesystem::path& path)
{
    std::string quoted = "'";
    for (const char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Bytes(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// What each command writes for the model at `model`, into `out`: a quick look, a frame of a
// project whose footage is the model, the export of the model's scene and the effect's overlay.
struct Outputs {
    std::string quickLook, projectFrame, exported, overlay;
};

Outputs RunEveryCommand(const std::filesystem::path& model, const std::filesystem::path& out)
{
    nlohmann::json project = brimlow::test::TorusProject();
    project["footage"][0]["file"] = model.string();
    const std::string projectFile = brimlow::test::WriteProject(out / "project.json", project);
    const std::string commands[] = {
        "render " + Quoted(model) + " --size 64x36 -o " + Quoted(out / "quick look.png"),
        "render --project " + Quoted(projectFile) + " -o " + Quoted(out / "frame.png"),
        "export " + Quoted(model) + " -o " + Quoted(out / "export.ply"),
        "ui " + Quoted(model) + " --size 320x180 --overlay " + Quoted(out / "overlay.png"),
    };
    for (const std::string& command : commands) {
        const ProgramRun run = RunProgram(command);
        EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.output;
    }
    return {Bytes(out / "quick look.png"), Bytes(out / "frame.png"), Bytes(out / "export.ply"),
            Bytes(out / "overlay.png")};
}

// A folder of its own for the model and the outputs, named `name`, holding the torus as `name`.ply.
std::filesystem::path PlaceTorus(const brimlow::test::TempFolder& root, const std::string& name)
{
    const std::filesystem::path folder = root / name;
    std::filesystem::create_directory(folder);
    const std::filesystem::path model = folder / (name + ".ply");
    std::filesystem::copy_file(std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply", model);
    return model;
}

TEST(ModelPaths, EveryNameWorksAsAnAsciiOne)
{
    const brimlow::test::TempFolder root("brimlow-model-paths");
    const std::filesystem::path ascii = PlaceTorus(root, "torus");
    const Outputs expected = RunEveryCommand(ascii, ascii.parent_path());
    ASSERT_FALSE(expected.quickLook.empty() || expected.projectFrame.empty() || expected.exported.empty() ||
                 expected.overlay.empty());
    EXPECT_GT(brimlow::test::CoverageOf(brimlow::test::ReadPng(ascii.parent_path() / "frame.png")).alpha, 10.0);

    const char* const names[] = {
        "m\u00f6del \u00e9t\u00e9",  // accents and a space
        "\u6a21\u578b",              // CJK
        "\U0001F600 \u2713",         // an emoji (outside the basic plane) and a check mark
        "it's \"the\" model",        // both quotes
    };
    for (const char* name : names) {
        const std::filesystem::path model = PlaceTorus(root, name);
        const Outputs outputs = RunEveryCommand(model, model.parent_path());
        EXPECT_TRUE(outputs.quickLook == expected.quickLook) << name << ": the quick look differs";
        EXPECT_TRUE(outputs.projectFrame == expected.projectFrame) << name << ": the project's frame differs";
        EXPECT_TRUE(outputs.exported == expected.exported) << name << ": the export differs";
        EXPECT_TRUE(outputs.overlay == expected.overlay) << name << ": the overlay differs";
    }
}

TEST(ModelPaths, ANameThatIsNotUtf8IsRefusedBeforeAnythingIsWritten)
{
    const brimlow::test::TempFolder root("brimlow-model-paths");
    const std::filesystem::path model = PlaceTorus(root, "bad\xff");
    const std::string commands[] = {
        "render " + Quoted(model) + " --size 64x36 -o " + Quoted(root / "out.png"),
        "export " + Quoted(model) + " -o " + Quoted(root / "out.ply"),
        "ui " + Quoted(model) + " --size 320x180 --overlay " + Quoted(root / "out.png"),
        "import " + Quoted(model),
    };
    for (const std::string& command : commands) {
        const ProgramRun run = RunProgram(command);
        EXPECT_EQ(run.exitCode, 1) << command << "\n" << run.output;
        // The invalid byte is shown as U+FFFD.
        EXPECT_NE(run.output.find("bad\xEF\xBF\xBD.ply cannot be imported: its name is not UTF-8 text (the "
                                  "plug-ins are given file names as UTF-16)"),
                  std::string::npos)
            << command << "\n" << run.output;
        EXPECT_FALSE(std::filesystem::exists(root / "out.png") || std::filesystem::exists(root / "out.ply")) << command;
    }
}

// A project's relative footage paths lead through its folder, so in a folder whose name is not
// UTF-8 its footage has no name the plug-ins could be given: every command that opens it refuses
// it at once and writes nothing, whether the project was written by hand or saved; and a project
// is not saved where it could not open.
TEST(ModelPaths, AProjectInAFolderThatIsNotUtf8IsRefusedWhenItOpens)
{
    const brimlow::test::TempFolder root("brimlow-model-paths");
    const std::filesystem::path ok = PlaceTorus(root, "ok").parent_path();
    nlohmann::json project = brimlow::test::TorusProject();
    project["footage"][0]["file"] = "ok.ply";
    const std::string okProject = brimlow::test::WriteProject(ok / "p.json", project);
    const ProgramRun saved = RunProgram("project save " + Quoted(okProject) + " " + Quoted(ok / "saved.json"));
    ASSERT_EQ(saved.exitCode, 0) << saved.output;

    const std::filesystem::path bad = root / "bad\xe9";
    std::filesystem::create_directory(bad);
    project["footage"][0]["file"] = "../ok/ok.ply";
    const std::string hand = brimlow::test::WriteProject(bad / "hand.json", project);
    nlohmann::json savedForm = nlohmann::json::parse(Bytes(ok / "saved.json"));
    savedForm["footage"][0]["saved"]["path"] = "../ok/ok.ply";
    const std::string restored = brimlow::test::WriteProject(bad / "saved.json", savedForm);

    const std::string refusal = "bad\xEF\xBF\xBD/../ok/ok.ply cannot be imported: its name is not UTF-8 text (the "
                                "plug-ins are given file names as UTF-16)";
    for (const std::string& file : {hand, restored}) {
        const std::string commands[] = {
            "render --project " + Quoted(file) + " -o " + Quoted(root / "out.png"),
            "export --project " + Quoted(file) + " -o " + Quoted(root / "out.ply"),
            "press info --project " + Quoted(file),
            "state --project " + Quoted(file),
            "params --project " + Quoted(file),
            "project show " + Quoted(file),
            "project save " + Quoted(file) + " " + Quoted(root / "out.json"),
        };
        for (const std::string& command : commands) {
            const ProgramRun run = RunProgram(command);
            EXPECT_EQ(run.exitCode, 1) << command << "\n" << run.output;
            EXPECT_NE(run.output.find(refusal), std::string::npos) << command << "\n" << run.output;
        }
    }

    const std::filesystem::path badSave = bad / "s.json";
    const ProgramRun save = RunProgram("project save " + Quoted(okProject) + " " + Quoted(badSave));
    EXPECT_EQ(save.exitCode, 1) << save.output;
    // The folder's stray byte is printed escaped, as everything the program prints.
    EXPECT_EQ(save.output, "brimlow project save: " + (root / "bad\\xe9" / "s.json").string() +
                               ": cannot be written: the footage \"torus\" would not open from there: The file " +
                               (root / ("bad\xEF\xBF\xBD/../ok/ok.ply")).string() + refusal.substr(refusal.find(" cannot")) +
                               "\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.Path()), {}), 2) << "only ok/ and bad/";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(bad), {}), 2) << "only the two projects";
}

} // namespace
