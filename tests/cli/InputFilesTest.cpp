// The files the commands parse (a project, a dump, a plug-in's registration data, an events file)
// as a user gives them: each is parsed as it is read, so a file that is not JSON is read no further
// than its first wrong byte whatever its size, a NUL byte is such a byte wherever it stands, an
// events file is read a line at a time, and a shortage of memory is said in the host's words.

#include "RunProgram.h"
#include "support/Flavour.h"
#include "support/TempFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace brimlow::test;
using namespace std::string_literals;
namespace fs = std::filesystem;

// Every command that parses a file, with the file it parses (in `mDir`).
struct Reader {
    std::string arguments; // "{F}" stands for the file, "{D}" for the test's folder
    std::string file;      // the file's name
    std::string command;   // as the program names itself in a message
    bool events = false;   // a file of lines, not JSON
};

const Reader kReaders[] = {
    {"project show {F}", "p.json", "project show"},
    {"project save {F} {D}/saved.json", "p.json", "project save"},
    {"render --project {F} -o {D}/out.png", "p.json", "render"},
    {"replay {F} -o {D}/out.png", "dump.qes", "replay"},
    {"info --plugin {D}/E.so", "E.json", "info"}, // the registration data beside a plug-in
    {"ui --events {F} --panel {D}/out.png", "events.txt", "ui", true},
};

class InputFilesTest : public ::testing::Test {
protected:
    InputFilesTest() { fs::copy_file(fs::path(brimlow::test::FlavourDir()) / "lib/Brimlow.so", mDir / "E.so"); }

    // Runs the reader on its file, holding `bytes` (or, given a size, that many bytes that are all
    // NUL but for `bytes` at the start: sparse, taking no room on the disk), after the shell
    // commands `setup`.
    ProgramRun Run(const Reader& reader, const std::string& bytes, uint64_t size = 0, const std::string& setup = "")
    {
        mFile = mDir.Write(reader.file, bytes).string();
        if (size != 0) {
            EXPECT_EQ(::truncate(mFile.c_str(), off_t(size)), 0);
        }
        ProgramRun run = RunProgramAfter(setup, Replace(Replace(reader.arguments, "{F}", mFile), "{D}", mDir.Path()));
        fs::remove(mFile);
        return run;
    }

    // What the program says of the file, up to its path: "brimlow COMMAND: FILE".
    std::string Said(const Reader& reader) const { return "brimlow " + reader.command + ": " + mFile; }

    static std::string Replace(std::string text, const std::string& key, const std::string& value)
    {
        for (size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), value);
        return text;
    }

    std::string mFile;
    TempFolder mDir{"brimlow-input-files"};
};

const std::string kNul = ": a NUL byte, which JSON does not allow\n";

// A NUL byte is a wrong byte wherever it stands, never the end of the text: what follows it is
// not left unread as if it were not there. In an events file it is a byte of its line.
TEST_F(InputFilesTest, ANulByteIsNamedWhereItStands)
{
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.arguments);
        const ProgramRun after = Run(reader, reader.events ? "panel leave\n\0 and more"s : "{}\n\0 and more"s);
        const ProgramRun zeros = Run(reader, std::string(4096, '\0'));
        const std::string said = Said(reader);
        if (reader.events) {
            EXPECT_EQ(after.exitCode, 2);
            EXPECT_EQ(after.output, said + ":2: the window is 'panel' or 'overlay', not '\\x00'\n");
            EXPECT_EQ(zeros.exitCode, 2);
            std::string quoted; // the start of the line, escaped
            for (int i = 0; i < 40; ++i)
                quoted += "\\x00";
            EXPECT_EQ(zeros.output, said + ":1: the window is 'panel' or 'overlay', not '" + quoted + "...'\n");
        } else {
            EXPECT_EQ(after.exitCode, 1);
            EXPECT_EQ(after.output, said + ": not JSON: at line 2, column 1" + kNul);
            EXPECT_EQ(zeros.exitCode, 1);
            EXPECT_EQ(zeros.output, said + ": not JSON: at line 1, column 1" + kNul);
        }
    }
}

// Tests that cap the memory the program may take: the sanitizer lane, whose shadow memory cannot
// fit under a cap, leaves out the suites named ...UnderLimits.
using InputFilesUnderLimits = InputFilesTest;

// The cap on the program's data (`ulimit -d`), in KiB: far above what the program takes to load the
// effect, some 200 MB on 8 processors, most of it the stacks of the host's and the GPU driver's
// threads (a few for each processor, each of the stack limit's size, set to the usual 8 MiB with
// the cap), and far below what reading the files whole would take.
uint64_t DataLimitKiB()
{
    const uint64_t threads = 4 * std::max(1u, std::thread::hardware_concurrency());
    return (256 + threads * 8) * 1024;
}

// The shell commands that set the cap.
std::string DataLimit()
{
    return fmt::format("ulimit -s 8192 2>/dev/null; ulimit -d {};", DataLimitKiB());
}

// A file of 100 GB is refused at its first byte, a NUL byte; an events file of as many bytes and no
// line break at its first line, which is longer than any event line may be.
TEST_F(InputFilesUnderLimits, AHugeFileIsReadNoFurtherThanItsFirstWrongByte)
{
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.arguments);
        const ProgramRun run = Run(reader, "", uint64_t(100) << 30, DataLimit());
        const std::string said = Said(reader);
        EXPECT_EQ(run.exitCode, reader.events ? 2 : 1);
        EXPECT_EQ(run.output, reader.events
                                  ? said + ":1: the line is longer than the 4096 bytes an events file's line may take\n"
                                  : said + ": not JSON: at line 1, column 1" + kNul);
    }
}

// A JSON file whose values need more memory than the program may take is refused naming it: here
// arrays in one another, as deep as a text read may nest them, again and again, each of which takes
// some 64 bytes for its two. Every command reads a project through one loader, so `project show`
// stands for the others here: each row costs the memory it fills.
TEST_F(InputFilesUnderLimits, AShortageOfMemoryNamesTheFile)
{
    const std::string deepest = std::string(511, '[') + std::string(511, ']') + ",";
    std::string nested = "[";
    while (nested.size() < DataLimitKiB() * 1024 / 16)
        nested += deepest;
    for (const Reader& reader : kReaders) {
        if (reader.events || reader.arguments.starts_with("project save") || reader.arguments.starts_with("render"))
            continue;
        SCOPED_TRACE(reader.arguments);
        const ProgramRun run = Run(reader, nested, 0, DataLimit());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, Said(reader) + ": cannot be read: there is not enough memory to hold what it holds\n");
    }
}

} // namespace
