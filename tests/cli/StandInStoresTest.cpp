// The program over the stand-ins' stores of the flavour (settings and clipboard) when their files
// hold values nested far deeper than anything is stored: nothing crashes, the program says what it
// could not take, and every file stays as it was.

#include "RunProgram.h"
#include "Source/ExceptionText.h"
#include "StateDump.h"
#include "TorusProject.h"
#include "support/FileSizeLimit.h"
#include "support/NestedJson.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

using namespace brimlow::test;
using nlohmann::json;

constexpr int kDeepestSection = 256;

bool IsMac()
{
    return std::string(BRIMLOW_FLAVOUR) == "metal";
}

// The settings store's file of a section "s" holding `text`, and the file as the store writes it back.
std::filesystem::path SectionFile()
{
    return IsMac() ? "foundation/Library/Preferences/CurrentApplication.json"
                   : "win32/AppData/Roaming/vantorel/Plugins/BrimlowAE/s.json";
}

std::string StoredSection(const std::string& text)
{
    if (IsMac())
        return json{{"vantorelPlugins_Brimlow_AE", {{"s", text}}}}.dump();
    return text;
}

std::string WrittenBackSection(const std::string& text)
{
    const std::string indented = json::parse(text).dump(4);
    if (IsMac()) // the section's text in the application's defaults, indented by two blanks
        return json{{"vantorelPlugins_Brimlow_AE", {{"s", indented}}}}.dump(2);
    std::string lines; // in text mode
    for (const char c : indented)
        lines += c == '\n' ? "\r\n" : std::string(1, c);
    return lines;
}

// The clipboard's file holding, besides a text, a value nested 100,000 deep (macOS: under another
// key of the pasteboard) or a record that claims more bytes than any memory holds (Windows).
std::pair<std::filesystem::path, std::string> DamagedClipboard()
{
    if (IsMac())
        return {"foundation/Pasteboards/com.apple.pasteboard.clipboard.json",
                R"({"items": [{"public.utf8-plain-text": "5b5d"}], "other": )" + NestedArrays(100000) + "}"};
    const uint32_t format = 13; // CF_UNICODETEXT
    const uint64_t size = uint64_t(1) << 62;
    return {"win32/Clipboard", std::string(reinterpret_cast<const char*>(&format), sizeof(format)) +
                                   std::string(reinterpret_cast<const char*>(&size), sizeof(size)) + std::string("[\0]\0", 4)};
}

TEST(StandInStores, DeeplyNestedValuesAreRefusedOrIgnoredAndKept)
{
    const std::string refusal =
        "global setup failed with error 512: " +
        ThrowText("PersistentJsonData.cpp", "qe::PersistentJsonData::CheckNesting",
                  "Failed to load the setting \"s\": its value is nested more than 256 levels deep",
                  "PF_Err_INTERNAL_STRUCT_DAMAGED") + "\n";
    const std::string setUp = "Global setup        ok, matches the registration data\n";
    const std::string deep = NestedArrays(100000);
    const auto [clipboard, clipboardText] = DamagedClipboard();
    struct Case {
        std::string what;
        std::filesystem::path file; // below the stand-ins' root
        std::string text;
        std::string command;        // "{project}" stands for the project's path
        int exitCode;
        std::string output;         // a line of the output, or its end
        std::string after;          // the file after the run
    };
    std::vector<Case> cases = {
        {"a section nested 100,000 deep", SectionFile(), StoredSection(deep), "info", 1, "brimlow info: " + refusal,
         StoredSection(deep)},
        {"a section one level past the bound", SectionFile(), StoredSection(NestedArrays(kDeepestSection + 1)), "info",
         1, "brimlow info: " + refusal, StoredSection(NestedArrays(kDeepestSection + 1))},
        {"a section at the bound", SectionFile(), StoredSection(NestedArrays(kDeepestSection)), "info", 0, setUp,
         WrittenBackSection(NestedArrays(kDeepestSection))},
        {"the clipboard", clipboard, clipboardText, "press paste --save --project {project}", 0,
         "Failed to get a text from the clipboard\nsaved {project}\n", clipboardText},
    };
    if (IsMac()) // a store the system cannot read holds nothing, and is not replaced: the effect's
                 // settings cannot be saved as it is set down, which it says
        cases.push_back({"the application's defaults nested 100,000 deep under another key", SectionFile(),
                         "{\"other\": " + deep + "}", "info", 1,
                         setUp + "brimlow info: " +
                             ThrowText("PersistentJsonDataMac.cpp", "qe::PersistentJsonData::SaveSections",
                                       "Failed to save the persistent settings", "PF_Err_INTERNAL_STRUCT_DAMAGED") +
                             "\n",
                         "{\"other\": " + deep + "}"});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder root("brimlow-stores");
        std::filesystem::create_directories((root / c.file).parent_path());
        root.Write(c.file, c.text);
        const std::string project = WriteProject(root / "project.json", TorusProject());
        for (std::string* text : {&c.command, &c.output})
            for (size_t at; (at = text->find("{project}")) != std::string::npos;)
                text->replace(at, 9, project);
        const ProgramRun run = RunProgram(c.command, true, "BRIMLOW_STANDIN_ROOT=" + root.Path().string());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        const std::string lines = "\n" + WithoutLine(run.output); // every line starts after a line end
        EXPECT_NE(lines.find("\n" + c.output), std::string::npos) << run.output;
        EXPECT_EQ(root.Read(c.file), c.after) << "the file left as it was";
        const std::string name = c.file.filename().string();
        for (const auto& entry : std::filesystem::directory_iterator((root / c.file).parent_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(name + ".") && entry.path().extension() != ".lock")
                << "left beside it: " << entry.path();
    }
}

// The effect saves its settings as it is set down, at the end of a command: a save that fails there
// (here the file size limit, as a full disk) is what the effect says then, which the host prints
// after the command's name, and the run ends with exit code 1; the store keeps what it held. A
// command that fails for another reason says both, its own failure first.
TEST(StandInStores, ASettingsSaveThatFailsAsTheEffectIsSetDownFailsTheRun)
{
    std::string section = "[0"; // more than the limit below, once written back
    for (int i = 1; i < 1000; ++i)
        section += ", " + std::to_string(i);
    section += "]";
    const TempFolder root("brimlow-stores");
    const std::string project = WriteProject(root / "project.json", TorusProject());
    // Small enough that the replayed image stays under the limit.
    const std::string dump = root.Write("StateDump.qes", StateDump(project, 16, 9).dump()).string();
    const std::filesystem::path file = root / SectionFile();
    const std::string message =
        IsMac() ? ThrowText("PersistentJsonDataMac.cpp", "qe::PersistentJsonData::SaveSections",
                            "Failed to save the persistent settings", "PF_Err_INTERNAL_STRUCT_DAMAGED")
                : ThrowText("PersistentJsonDataWin.cpp", "qe::{anonymous}::WriteSection",
                            "Failed to write file: " + file.string(), "PF_Err_INTERNAL_STRUCT_DAMAGED");
    const struct {
        std::string arguments;
        std::string said; // the command's own failure, before the effect's message
    } cases[] = {
        {"info", ""},
        {"press info --project " + project, ""},
        {"params --project " + project, ""},
        {"replay " + dump + " -o " + (root / "replayed.png").string(), ""},
        // the copy's text is more than the limit too
        {"press copy --project " + project, "brimlow press: the copy was not stored on the clipboard\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::filesystem::create_directories(file.parent_path());
        root.Write(SectionFile(), StoredSection(section));
        ProgramRun run;
        {
            const FileSizeLimit limit(1024);
            run = RunProgram(c.arguments, true, "BRIMLOW_STANDIN_ROOT=" + root.Path().string());
        }
        EXPECT_EQ(run.exitCode, 1) << run.output;
        const std::string name = c.arguments.substr(0, c.arguments.find(' ')); // the command, without its button
        EXPECT_TRUE(("\n" + WithoutLine(run.output)).ends_with("\n" + c.said + "brimlow " + name + ": " + message + "\n"))
            << run.output;
        EXPECT_EQ(root.Read(SectionFile()), StoredSection(section)) << "the store as it was";
    }
}

} // namespace
