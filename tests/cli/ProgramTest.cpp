// The brimlow program as a user runs it.

#include "RunProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

using brimlow::test::ProgramRun;
using brimlow::test::TempFolder;

ProgramRun RunProgram(const std::string& arguments)
{
    return brimlow::test::RunProgram(arguments);
}

TEST(Program, InfoPrintsTheRegistration)
{
    const ProgramRun run = RunProgram("info");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"Name                Brimlow\n", "Match name          vantorel Brimlow\n",
                             "Category            vantorel\n", "Entry point         EffectMain\n",
                             "Kind                eFKT\n", "API version         13.27\n",
                             "Version             1.3.5 release, build 0 (packed 634368, 0x9AE00)\n",
                             "Out flags           0x02108450\n", "Out flags 2         0x08801406\n",
                             "Global setup        ok, matches the registration data\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
}

TEST(Program, ExitCodesAndMessages)
{
    const struct {
        std::string arguments;
        int exitCode;
        std::string text;
    } cases[] = {
        {"info --plugin /nonexistent/Brimlow.so", 1,
         "brimlow info: The plug-in library /nonexistent/Brimlow.so does not exist"},
        {"info --plugin /etc/hostname", 1, "brimlow info: The plug-in library /etc/hostname cannot be loaded"},
        {"info /nonexistent/model.ply", 1, "brimlow info: Failed to open the file."},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

// A file for brimlow import in a fresh folder; the importer never reads it.
std::filesystem::path ImportFixture(const std::string& name)
{
    static const TempFolder folder("brimlow-import");
    return folder.Write(name, "ply\n");
}

TEST(Program, ImportMakesAGreyStillFootageItemThroughTheImporter)
{
    const std::filesystem::path file = ImportFixture("model.ply");
    const ProgramRun run = RunProgram("import " + file.string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const std::string line : {"Input module        vantorel Brimlow (iPLY)\n",
                                   "Footage item        model.ply\n", "Size                128 x 128\n",
                                   "Still               yes\n", "Depth               24\n",
                                   "Panel name          vantorel\n", "Panel type          PLY (Brimlow)\n",
                                   "Panel description   Model for use with vantorel Brimlow effect\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
}

TEST(Program, ImportRefusesWhatTheImporterDoesNotClaim)
{
    const std::filesystem::path text = ImportFixture("notes.txt");
    const struct {
        std::string arguments;
        int exitCode;
        std::string text;
    } cases[] = {
        {"import " + text.string(), 1,
         "brimlow import: The file " + text.string() +
             " cannot be imported: no importer reads files with the extension \".txt\"\n"},
        {"import a.ply --importer /nonexistent/Quillary.so", 1,
         "brimlow import: The plug-in library /nonexistent/Quillary.so does not exist"},
        {"import " + text.parent_path().string(), 1,
         "brimlow import: " + text.parent_path().string() + " is a folder, not a file\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

} // namespace
