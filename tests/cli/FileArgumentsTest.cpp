// The files the commands read and write, as a user names them: an input that is no regular file is
// refused before it is opened, an output that is one of the command's inputs is refused before
// anything is written, and an output's extension says its format.

#include "InFolder.h"
#include "PngImage.h"
#include "RunProgram.h"
#include "StoppingProgram.h"
#include "TorusProject.h"
#include "support/Flavour.h"
#include "support/LongFileNames.h"
#include "support/NameSwaps.h"
#include "support/TempFolder.h"

#include <StandInFiles/PartialFiles.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace brimlow::test;
namespace fs = std::filesystem;

class FileArgumentsTest : public ::testing::Test {
protected:
    FileArgumentsTest()
    {
        fs::copy_file(std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply", mDir / "m.ply");
        nlohmann::json project = TorusProject();
        project["footage"][0]["file"] = "m.ply";
        WriteProject(mDir / "p.json", project);
    }

    // In a group, so that a redirection of the standard output among the arguments leaves the
    // standard error to the test. `program`: a copy of the program, which loads its own plug-ins.
    ProgramRun Run(const std::string& arguments, const fs::path& program = {}) const
    {
        return RunProgram(InFolder(arguments, mDir.Path()) + "; }", true, "{ ", {}, program);
    }

    // The one line of an output refused over an input: `refusal` from the command's name to the
    // input's ("render: -o '{a.png}' is the file '{m.ply}'").
    std::string OutputOverInput(const std::string& refusal) const
    {
        return InFolder("brimlow " + refusal + " that the command reads; an output may not replace an input\n",
                        mDir.Path());
    }

    TempFolder mDir{"brimlow-file-arguments"};
};

// A named pipe, a socket or a device given as any command's input is refused with one message
// naming it, never waited on: each run ends within a time limit far above what a refusal takes,
// and the first run that does not ends the test, naming its row.
TEST_F(FileArgumentsTest, InputsThatAreNoRegularFilesAreRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo((mDir / "pipe").c_str(), 0600), 0);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (mDir / "socket").c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const std::string pipe = ": cannot be read: a named pipe, not a regular file";
    const struct {
        std::string arguments;
        std::string refusal;
    } cases[] = {
        {"info {pipe}", "{pipe}" + pipe},
        {"info {socket}", "{socket}: cannot be read: a socket, not a regular file"},
        {"info /dev/zero", "/dev/zero: cannot be read: a device, not a regular file"},
        {"import {pipe}", "{pipe}" + pipe},
        {"render {pipe} -o {out.png}", "{pipe}" + pipe},
        {"render --project {pipe} -o {out.png}", "{pipe}" + pipe},
        {"params --project {pipe}", "{pipe}" + pipe},
        {"state --project {pipe}", "{pipe}" + pipe},
        {"project show {pipe}", "{pipe}" + pipe},
        {"project save {pipe} {out.json}", "{pipe}" + pipe},
        {"export --project {pipe} -o {out.ply}", "{pipe}" + pipe},
        {"press info --project {pipe}", "{pipe}" + pipe},
        {"replay {pipe} -o {out.png}", "{pipe}" + pipe},
        {"ui --events {pipe} --panel {out.png}", "{pipe}" + pipe},
        {"ui {pipe} --panel {out.png}", "{pipe}" + pipe},
        {"info --plugin {pipe}", "{pipe}" + pipe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = RunProgram(InFolder(c.arguments, mDir.Path()), true, "timeout 20");
        ASSERT_NE(run.exitCode, 124) << "waited on its input until the time limit: " << c.arguments;
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(InFolder(c.refusal, mDir.Path()) + "\n"), std::string::npos) << run.output;
        EXPECT_EQ(mDir.Names(), (std::vector<std::string>{"m.ply", "p.json", "pipe", "socket"}));
    }
    ::close(socket);
}

// A render's project is opened once, before any work, and read from that open file once the effect
// is set up: another user who swaps its name right after the program's look at it, for a named pipe
// that nobody writes or a link to another project, changes nothing of the run, which renders the
// project looked at.
TEST_F(FileArgumentsTest, AProjectSwappedAfterTheLookAtItIsRenderedAsLooked)
{
    nlohmann::json other = TorusProject();
    other["compositions"][0]["width"] = 64;
    WriteProject(mDir / "other.json", other);
    for (const PutInPlace& in : {APipeNobodyWrites(), ALinkTo(mDir / "other.json", "a link to another project")}) {
        SCOPED_TRACE(in.what);
        const fs::path project = mDir / "looked.json";
        fs::copy_file(mDir / "p.json", project);
        StoppingProgram run({"render", "--project", project.string(), "-o", (mDir / "out.png").string()},
                            "looked:looked.json", {.errors = mDir / "errors.txt"});
        ASSERT_TRUE(run.WaitForTheMoment()) << "the program looks at the project";
        fs::remove(project);
        in.put(project);
        ASSERT_TRUE(run.Go());
        const int status = run.WaitForTheEnd();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << mDir.Read("errors.txt");
        EXPECT_EQ(ReadPng(mDir / "out.png").width, 128u) << "the width of the composition looked at";
        fs::remove(project);
        fs::remove(mDir / "out.png");
    }
}

// An output that is one of the command's inputs, by any path that leads to it, is a usage error:
// nothing is written and the input stays as it was. A project is still saved over its own file.
TEST_F(FileArgumentsTest, AnOutputThatIsAnInputIsRefused)
{
    fs::create_symlink(mDir / "m.ply", mDir / "m-link.ply");
    fs::create_symlink(mDir / "m.ply", mDir / "m-link.png");
    fs::create_symlink(mDir / "m.ply", mDir / "m-link.json");
    fs::create_symlink(mDir / "p.json", mDir / "p-link.png");
    fs::create_directory(mDir / "sub");
    mDir.Write("dump.qes", R"({"ImageInfo": {"mPixelChannels": "ARGB", "mChannelFormat": "U8"}})");
    fs::create_symlink(mDir / "dump.qes", mDir / "dump-link.png");
    fs::create_symlink(mDir / "m.ply", mDir / "f_1.png");
    const std::string model = mDir.Read("m.ply");
    const std::string project = mDir.Read("p.json");
    const struct {
        std::string arguments;
        std::string refusal;
    } cases[] = {
        {"export {m.ply} -o {m.ply}", "export: -o '{m.ply}' is the file '{m.ply}'"},
        {"export {m.ply} -o {sub}/../m.ply", "export: -o '{sub}/../m.ply' is the file '{m.ply}'"},
        {"export {m.ply} -o {m-link.ply}", "export: -o '{m-link.ply}' is the file '{m.ply}'"},
        {"export --project {p.json} -o {m-link.ply}", "export: -o '{m-link.ply}' is the file '{m.ply}'"},
        {"press export --project {p.json} -o {m-link.ply}", "press: -o '{m-link.ply}' is the file '{m.ply}'"},
        {"project save {p.json} {m-link.json}", "project save: SAVED '{m-link.json}' is the file '{m.ply}'"},
        {"render {m.ply} -o {m-link.png}", "render: -o '{m-link.png}' is the file '{m.ply}'"},
        {"render --project {p.json} -o {p-link.png}", "render: -o '{p-link.png}' is the file '{p.json}'"},
        {"render --project {p.json} --frames 0-2 -o {f_#.png}", "render: -o '{f_1.png}' is the file '{m.ply}'"},
        {"ui {m.ply} --overlay {m-link.png}", "ui: --overlay '{m-link.png}' is the file '{m.ply}'"},
        {"replay {dump.qes} -o {dump-link.png}", "replay: -o '{dump-link.png}' is the file '{dump.qes}'"},
        {"state --json --project {p.json} >> {p.json}", "state: the standard output is the file '{p.json}'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_EQ(run.output, OutputOverInput(c.refusal));
        EXPECT_TRUE(mDir.Read("m.ply") == model) << "the model is as it was";
        EXPECT_TRUE(mDir.Read("p.json") == project) << "the project is as it was";
        EXPECT_EQ(mDir.Names(), (std::vector<std::string>{"dump-link.png", "dump.qes", "f_1.png", "m-link.json",
                                                                "m-link.ply", "m-link.png", "m.ply", "p-link.png",
                                                                "p.json", "sub"}));
    }

    const ProgramRun saved = Run("project save {p.json} {p.json}");
    EXPECT_EQ(saved.exitCode, 0) << saved.output;
}

// The plug-in libraries a command loads and the registration data beside them are its inputs too:
// those beside the program, those given with --plugin and --importer, and the registration data of
// the effect linked into the program. An output that leads to one is refused and nothing is
// written. The program runs from a copy of its folders, so that a failure cannot spoil the build.
TEST_F(FileArgumentsTest, AnOutputThatIsAPluginFileIsRefused)
{
    const std::pair<const char*, const char*> copies[] = { // from the build's folders, to the test's
        {"bin/brimlow", "bin/brimlow"},
        {"lib/Brimlow.so", "lib/Brimlow.so"},
        {"lib/Brimlow.json", "lib/Brimlow.json"},
        {"lib/Quillary.so", "lib/Quillary.so"},
        {"lib/Quillary.json", "lib/Quillary.json"},
        {"lib/Brimlow.so", "own/E.so"},
        {"lib/Brimlow.json", "own/E.json"},
        {"lib/Quillary.so", "own/I.so"},
        {"lib/Quillary.json", "own/I.json"},
    };
    std::map<std::string, std::string> plugins; // each plug-in file of the copy and its bytes
    for (const auto& [from, to] : copies) {
        fs::create_directories((mDir / to).parent_path());
        fs::copy_file(fs::path(brimlow::test::FlavourDir()) / from, mDir / to);
        if (std::string(to) != "bin/brimlow")
            plugins.emplace(to, mDir.Read(to));
    }
    mDir.Write("dump.qes", R"({"ImageInfo": {"mPixelChannels": "ARGB", "mChannelFormat": "U8"}})");
    const struct {
        std::string arguments;
        std::string link;    // the output: a symbolic link to the plug-in file
        std::string plugin;
        std::string refusal; // after "brimlow ", up to " that the command reads"
    } cases[] = {
        {"render {m.ply} --size 8x8 -o {q.png}", "q.png", "lib/Quillary.so",
         "render: -o '{q.png}' is the file '{lib/Quillary.so}'"},
        {"render --project {p.json} -o {b.png}", "b.png", "lib/Brimlow.json",
         "render: -o '{b.png}' is the file '{lib/Brimlow.json}'"},
        {"render {m.ply} --size 8x8 --plugin {own/E.so} -o {e.png}", "e.png", "own/E.so",
         "render: -o '{e.png}' is the file '{own/E.so}'"},
        {"export {m.ply} --importer {own/I.so} -o {i.ply}", "i.ply", "own/I.json",
         "export: -o '{i.ply}' is the file '{own/I.json}'"},
        {"press export --project {p.json} -o {q.ply}", "q.ply", "lib/Quillary.json",
         "press: -o '{q.ply}' is the file '{lib/Quillary.json}'"},
        {"project save {p.json} {b.json}", "b.json", "lib/Brimlow.so",
         "project save: SAVED '{b.json}' is the file '{lib/Brimlow.so}'"},
        {"ui --plugin {own/E.so} --overlay {e.png}", "e.png", "own/E.json",
         "ui: --overlay '{e.png}' is the file '{own/E.json}'"},
        {"replay {dump.qes} -o {b.png}", "b.png", "lib/Brimlow.json",
         "replay: -o '{b.png}' is the file '{lib/Brimlow.json}'"},
        {"state >> {out}", "out", "lib/Brimlow.json", "state: the standard output is the file '{lib/Brimlow.json}'"},
        {"info --plugin {own/E.so} >> {out}", "out", "own/E.so",
         "info: the standard output is the file '{own/E.so}'"},
        {"import {m.ply} >> {out}", "out", "lib/Quillary.json",
         "import: the standard output is the file '{lib/Quillary.json}'"},
        {"params >> {out}", "out", "lib/Quillary.so", "params: the standard output is the file '{lib/Quillary.so}'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        fs::create_symlink(mDir / c.plugin, mDir / c.link);
        const ProgramRun run = Run(c.arguments, mDir / "bin" / "brimlow");
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_EQ(run.output, OutputOverInput(c.refusal));
        for (const auto& [file, bytes] : plugins)
            EXPECT_TRUE(mDir.Read(file) == bytes) << file << " is as it was";
        fs::remove(mDir / c.link);
    }
}

// An output where no file can be made (its folder missing or a file, a folder in its place, a
// symbolic link into a missing folder or in a loop) is refused before any work, with the host's
// message, nothing written and the links as they were: before the plug-ins are
// loaded (a library that is none would fail the run otherwise), and for a range, every frame's
// place before the first frame is drawn. The effect writes an export itself, but its place is
// checked as the host checks its own outputs; a failure the effect meets while writing is the
// effect's to tell.
TEST_F(FileArgumentsTest, AnOutputWhereNoFileCanBeMadeIsRefusedBeforeAnyWork)
{
    fs::create_directory(mDir / "folder.ply");
    fs::create_directory(mDir / "f_2.png");
    mDir.Write("bad.so", "not a library");
    mDir.Write("dump.qes", R"({"ImageInfo": {"mPixelChannels": "ARGB", "mChannelFormat": "U8"}})");
    for (const std::string extension : {".png", ".ply", ".json"})
        fs::create_symlink("loop" + extension, mDir / ("loop" + extension));
    for (const std::string extension : {".png", ".ply"})
        fs::create_symlink("nodir/x" + extension, mDir / ("to-nodir" + extension));
    const std::string missing = ": cannot be written: No such file or directory";
    const std::string loop = ": cannot be written: Too many levels of symbolic links";
    const struct {
        std::string arguments;
        std::string message;
        std::string environment; // one that would fail a drawing first
    } cases[] = {
        {"export {m.ply} --plugin {bad.so} -o {nodir}/e.ply", "export: {nodir}/e.ply" + missing},
        {"export --project {p.json} --plugin {bad.so} -o {nodir}/e.ply", "export: {nodir}/e.ply" + missing},
        {"press export --project {p.json} --plugin {bad.so} -o {nodir}/e.ply", "press: {nodir}/e.ply" + missing},
        {"export {m.ply} --plugin {bad.so} -o {m.ply}/e.ply", "export: {m.ply}/e.ply: cannot be written: Not a directory"},
        {"export {m.ply} --plugin {bad.so} -o {folder.ply}", "export: {folder.ply}: cannot be written: Is a directory"},
        {"render {m.ply} --plugin {bad.so} -o {nodir}/r.png", "render: {nodir}/r.png" + missing},
        {"render --project {p.json} --plugin {bad.so} --frames 0-2 -o {nodir}/f_#.png",
         "render: {nodir}/f_0.png" + missing},
        {"render --project {p.json} --frames 0-2 -o {f_#.png}", "render: {f_2.png}: cannot be written: Is a directory"},
        {"render --project {nodir}/p.json", "render: {nodir}/p.json: cannot be read: No such file or directory"},
        {"ui --plugin {bad.so} --overlay {nodir}/o.png --panel {ok.png}", "ui: {nodir}/o.png" + missing},
        {"ui --plugin {bad.so} --panel {ok.png} --overlay {m.ply}/o.png",
         "ui: {m.ply}/o.png: cannot be written: Not a directory"},
        {"replay {dump.qes} -o {nodir}/r.png", "replay: {nodir}/r.png" + missing},
        {"text Hi -o {nodir}/t.png", "text: {nodir}/t.png" + missing, "BRIMLOW_GPU_MAX_TEXTURE_SIZE=8"},
        {"project save {p.json} {nodir}/s.json --plugin {bad.so}", "project save: {nodir}/s.json" + missing},
        {"project new {nodir}/n.json", "project new: {nodir}/n.json" + missing},
        {"export {m.ply} --plugin {bad.so} -o {loop.ply}", "export: {loop.ply}" + loop},
        {"press export --project {p.json} --plugin {bad.so} -o {to-nodir.ply}", "press: {to-nodir.ply}" + missing},
        {"render {m.ply} --plugin {bad.so} -o {to-nodir.png}", "render: {to-nodir.png}" + missing},
        {"ui --plugin {bad.so} --panel {ok.png} --overlay {loop.png}", "ui: {loop.png}" + loop},
        {"replay {dump.qes} -o {loop.png}", "replay: {loop.png}" + loop},
        {"text Hi -o {to-nodir.png}", "text: {to-nodir.png}" + missing, "BRIMLOW_GPU_MAX_TEXTURE_SIZE=8"},
        {"project save {p.json} {loop.json} --plugin {bad.so}", "project save: {loop.json}" + loop},
    };
    const std::vector<std::string> names{"bad.so",   "dump.qes", "f_2.png", "folder.ply",   "loop.json",
                                         "loop.ply", "loop.png", "m.ply",   "p.json",       "to-nodir.ply",
                                         "to-nodir.png"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = RunProgram(InFolder(c.arguments, mDir.Path()), true, c.environment);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output, InFolder("brimlow " + c.message + "\n", mDir.Path()));
        EXPECT_EQ(mDir.Names(), names);
        for (const std::string& name : mDir.Names()) // a row that failed leaves nothing to the next
            if (std::find(names.begin(), names.end(), name) == names.end())
                fs::remove_all(mDir / name);
        for (const std::string& name : names)
            EXPECT_EQ(fs::is_symlink(mDir / name), name.starts_with("loop") || name.starts_with("to-nodir")) << name;
    }

    // Files of at most 1 KiB: the effect's own write fails, with the effect's text.
    const ProgramRun full = RunProgramAfter("trap '' XFSZ; ulimit -f 2; ", InFolder("export {m.ply} -o {e.ply}", mDir.Path()));
    EXPECT_EQ(full.exitCode, 1) << full.output;
    EXPECT_NE(full.output.find("File too large"), std::string::npos) << full.output;
    EXPECT_EQ(full.output.find("cannot be written"), std::string::npos) << full.output;
    EXPECT_EQ(mDir.Names(), names);
}

// A symbolic link given as an output is written where it leads, made there when it does not exist
// yet (a relative link from its own folder, whatever the working folder), by the host and by the
// effect, and stays a link, as a shell's redirection writes. A new project never takes a name that
// is there, a dangling link's either, as a shell's redirection under noclobber never does.
TEST_F(FileArgumentsTest, ALinkGivenAsAnOutputIsWrittenWhereItLeads)
{
    fs::create_directory(mDir / "sub");
    const struct {
        std::string arguments; // {out.EXT}: the link, to sub/new.EXT
        std::string extension;
        int exitCode;
        std::string output;
    } cases[] = {
        {"render {m.ply} --size 8x8 -o {out.png}", ".png", 0, ""},
        {"project save {p.json} {out.json}", ".json", 0, "saved {out.json}\n"},
        {"export {m.ply} -o {out.ply}", ".ply", 0, "The scene has been successfully exported.\n{out.ply}\n"},
        {"project new {out.json}", ".json", 1, "brimlow project new: {out.json} exists already\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const fs::path link = mDir / ("out" + c.extension);
        fs::create_symlink("sub/new" + c.extension, link);
        const ProgramRun run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_EQ(run.output, InFolder(c.output, mDir.Path()));
        std::error_code noLink;
        EXPECT_EQ(fs::read_symlink(link, noLink), "sub/new" + c.extension) << "the link stays";
        std::vector<std::string> made;
        for (const auto& entry : fs::directory_iterator(mDir / "sub"))
            made.push_back(entry.path().filename().string());
        EXPECT_EQ(made, c.exitCode == 0 ? std::vector<std::string>{"new" + c.extension} : std::vector<std::string>{});
        EXPECT_EQ(mDir.Names(), (std::vector<std::string>{"m.ply", "out" + c.extension, "p.json", "sub"}));
        fs::remove(link);
        fs::remove(mDir / "sub" / ("new" + c.extension));
    }
}

// A working folder removed under the program (mkdir d && cd d && rmdir ../d) still answers stat and
// access, but takes no new file: an output in it is refused before any work (before the plug-ins
// are loaded), in the host's words, by every command that writes. From there ".." still leads to
// its parent: a quick look at a model found that way works, a project saved there keeps its
// footage's absolute path, and one whose footage is found that way too is refused in the host's
// words, since no path from the saved file to the footage can be made without the working folder.
TEST_F(FileArgumentsTest, AnOutputInARemovedWorkingFolderIsRefusedBeforeAnyWork)
{
    mDir.Write("bad.so", "not a library");
    mDir.Write("dump.qes", R"({"ImageInfo": {"mPixelChannels": "ARGB", "mChannelFormat": "U8"}})");
    WriteProject(mDir / "a.json", TorusProject()); // its footage by an absolute path
    const std::string removed = ": cannot be written: its folder was removed\n";
    const struct {
        std::string arguments;
        int exitCode;
        std::string output;
        std::string environment; // one that would fail a drawing first
    } cases[] = {
        {"export {m.ply} --plugin {bad.so} -o e.ply", 1, "brimlow export: e.ply" + removed},
        {"press export --project {p.json} --plugin {bad.so} -o e.ply", 1, "brimlow press: e.ply" + removed},
        {"render {m.ply} --plugin {bad.so} -o r.png", 1, "brimlow render: r.png" + removed},
        {"render --project {p.json} --plugin {bad.so} --frames 0-1 -o f_#.png", 1, "brimlow render: f_0.png" + removed},
        {"ui --plugin {bad.so} --overlay o.png", 1, "brimlow ui: o.png" + removed},
        {"replay {dump.qes} -o r.png", 1, "brimlow replay: r.png" + removed},
        {"text Hi -o t.png", 1, "brimlow text: t.png" + removed, "BRIMLOW_GPU_MAX_TEXTURE_SIZE=8"},
        {"project save {p.json} s.json --plugin {bad.so}", 1, "brimlow project save: s.json" + removed},
        {"project new n.json", 1, "brimlow project new: n.json" + removed},
        {"project new ../n.json", 0, "wrote ../n.json\n"},
        {"render ../m.ply --size 8x8 --quiet -o ../r.png", 0, ""},
        {"project save ../a.json ../s.json", 0, "saved ../s.json\n"},
        {"project save ../p.json ../s.json", 1,
         "brimlow project save: ../s.json: cannot be written: the footage \"torus\" would not open from there: the "
         "working folder was removed\n"},
    };
    const std::vector<std::string> names{"a.json", "bad.so", "dump.qes", "m.ply", "p.json"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string removeWorkingFolder = InFolder("mkdir {gone} && cd {gone} && rmdir {gone} && ", mDir.Path());
        const ProgramRun run =
            RunProgram(InFolder(c.arguments, mDir.Path()), true, removeWorkingFolder + c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_EQ(run.output, c.output);
        std::vector<std::string> written = mDir.Names();
        std::erase_if(written, [&](const std::string& name) { return std::ranges::find(names, name) != names.end(); });
        EXPECT_EQ(written, c.exitCode == 0 ? std::vector<std::string>{c.arguments.substr(c.arguments.rfind("../") + 3)}
                                           : std::vector<std::string>{});
        for (const std::string& name : written)
            fs::remove_all(mDir / name);
    }
}

// Two outputs of one run that lead to one file, by any path, are a usage error naming both, before
// the plug-ins are loaded and before anything is written: one would be lost under the other. A link
// counts even when the file it names is yet to be written.
TEST_F(FileArgumentsTest, TwoOutputsToOneFileAreRefused)
{
    mDir.Write("bad.so", "not a library");
    fs::create_directory(mDir / "sub");
    fs::create_directory_symlink("sub", mDir / "sub-link");
    fs::create_symlink("x.png", mDir / "to-x.png"); // relative: beside the link, whatever the working folder
    fs::create_symlink(mDir / "to-x.png", mDir / "chain.png");
    mDir.Write("e.png", "an earlier image");
    fs::create_hard_link(mDir / "e.png", mDir / "hard.png");
    const std::string refusal = "; two outputs may not write one file";
    const struct {
        std::string outputs;
        std::string message;
    } cases[] = {
        {"--panel {x.png} --overlay {x.png}", "--overlay '{x.png}' is the file '{x.png}' that --panel writes"},
        {"--overlay {x.png} --panel {sub}/../x.png", "--overlay '{x.png}' is the file '{sub}/../x.png' that --panel writes"},
        {"--panel {x.png} --overlay {to-x.png}", "--overlay '{to-x.png}' is the file '{x.png}' that --panel writes"},
        {"--panel {to-x.png} --overlay {x.png}", "--overlay '{x.png}' is the file '{to-x.png}' that --panel writes"},
        {"--panel {chain.png} --overlay {x.png}", "--overlay '{x.png}' is the file '{chain.png}' that --panel writes"},
        {"--panel {sub}/y.png --overlay {sub-link}/y.png",
         "--overlay '{sub-link}/y.png' is the file '{sub}/y.png' that --panel writes"},
        {"--panel {e.png} --overlay {hard.png}", "--overlay '{hard.png}' is the file '{e.png}' that --panel writes"},
    };
    const std::vector<std::string> names = mDir.Names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputs);
        const ProgramRun run = Run("ui --plugin {bad.so} " + c.outputs);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_EQ(run.output, InFolder("brimlow ui: " + c.message + refusal + "\n", mDir.Path()));
        EXPECT_EQ(mDir.Names(), names);
        EXPECT_EQ(mDir.Read("e.png"), "an earlier image");
    }
}

// A file size limit (ulimit -f) makes a write fail instead of killing the program: every writing
// command ends with its writer's message and exit code 1, and leaves no partial file. The effect's
// export says it in the effect's words.
TEST_F(FileArgumentsTest, AFileSizeLimitFailsTheWriteAndLeavesNoPartialFile)
{
    const std::string tooLarge = ": cannot be written: File too large\n";
    const struct {
        std::string arguments;
        std::string message; // the standard error, or its end for the effect's words
    } cases[] = {
        {"render {m.ply} --size 128x72 -o {r.png}", "brimlow render: {r.png}" + tooLarge},
        {"render {m.ply} --size 128x72 --depth 16 -o {r.png}", "brimlow render: {r.png}" + tooLarge},
        {"render {m.ply} --size 128x72 --depth 32 -o {r.exr}", "brimlow render: {r.exr}" + tooLarge},
        {"render --project {p.json} --frames 0-1 -o {f_#.png}", "brimlow render: {f_0.png}" + tooLarge},
        {"project save {p.json} {s.json}", "brimlow project save: {s.json}" + tooLarge},
        {"text Hello -o {t.png}", "brimlow text: {t.png}" + tooLarge},
        {"ui {m.ply} --panel {u.png}", "brimlow ui: {u.png}" + tooLarge},
        {"export {m.ply} -o {e.ply}", "message \"Failed to write file \"{e.ply}\": File too large\" and code "
                                      "PF_Err_INTERNAL_STRUCT_DAMAGED\n"},
        {"press export --project {p.json} -o {e.ply}", "message \"Failed to write file \"{e.ply}\": File too large\" "
                                                       "and code PF_Err_INTERNAL_STRUCT_DAMAGED\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Files of at most 512 bytes; the standard output goes nowhere.
        const ProgramRun run = RunProgram(InFolder(c.arguments, mDir.Path()) + " > /dev/null; }", true, "ulimit -f 1; { ");
        const std::string message = InFolder(c.message, mDir.Path());
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_TRUE(c.message.starts_with("brimlow ") ? run.output == message : run.output.ends_with(message))
            << run.output;
        EXPECT_EQ(mDir.Names(), (std::vector<std::string>{"m.ply", "p.json"}));
    }
}

// Every name the folder takes can be an output, the longest too (the partial file's name is cut to
// fit); a longer one is refused before any work in the host's words, an export's too.
TEST_F(FileArgumentsTest, EveryNameTheFolderTakesCanBeAnOutput)
{
    const size_t nameMax = MaxFileNameLength(mDir.Path());
    const auto named = [](size_t length, const std::string& extension) {
        return std::string(length - extension.size(), 'n') + extension;
    };
    const std::string arguments[] = {
        "render {m.ply} --size 8x8 -o {NAME.png}",
        "project new {NAME.json}",
        "project save {p.json} {NAME.json}",
        "export {m.ply} -o {NAME.ply}",
    };
    for (const std::string& line : arguments) {
        SCOPED_TRACE(line);
        const size_t open = line.find("NAME");
        const size_t close = line.find('}', open);
        const std::string extension = line.substr(open + 4, close - open - 4);
        const std::string longest = named(nameMax, extension);
        const std::string tooLong = named(nameMax + 1, extension);

        const ProgramRun written = Run(std::string(line).replace(open, close - open, longest));
        EXPECT_EQ(written.exitCode, 0) << written.output;
        EXPECT_EQ(mDir.Names(), (std::vector<std::string>{"m.ply", longest, "p.json"}));
        fs::remove(mDir / longest);

        const ProgramRun refused = Run(std::string(line).replace(open, close - open, tooLong));
        const std::string command = line.substr(0, line.find(line.starts_with("project") ? " {" : " "));
        EXPECT_EQ(refused.exitCode, 1) << refused.output;
        EXPECT_EQ(refused.output, InFolder("brimlow " + command + ": {" + tooLong +
                                               "}: cannot be written: File name too long\n", mDir.Path()));
        EXPECT_EQ(mDir.Names(), (std::vector<std::string>{"m.ply", "p.json"}));
    }
}

// A folder under the test's folder whose path is `length` bytes long, made of names the folder takes.
fs::path DeepFolder(const fs::path& parent, size_t length)
{
    constexpr size_t kName = 200;
    fs::path folder = parent;
    while (folder.native().size() + 1 + kName + 2 <= length)
        folder /= std::string(kName, 'd');
    folder /= std::string(length - folder.native().size() - 1, 'e');
    fs::create_directories(folder);
    return folder;
}

// An output whose path the system cannot open, or whose partial file's path beside it is such, is
// refused before any work by every command that writes, with the host's one line: the path is of
// PATH_MAX bytes or more, or the partial file's name, a few bytes longer, makes it so. Before the
// plug-ins are loaded (a library that is none would fail the run otherwise), and for a range, every
// frame's place before the first frame is drawn. The longest path whose partial file's path the
// system opens is written.
TEST_F(FileArgumentsTest, AnOutputPathTheSystemCannotOpenIsRefusedBeforeAnyWork)
{
    const size_t pathMax = static_cast<size_t>(::pathconf("/", _PC_PATH_MAX)); // with its ending NUL
    const fs::path deep = DeepFolder(mDir.Path(), pathMax - 101);
    // The output's path of `length` bytes, in the deep folder, ending with the extension.
    const auto path = [&](size_t length, const std::string& extension) {
        return (deep / (std::string(length - deep.native().size() - 1 - extension.size(), 'n') + extension)).string();
    };
    mDir.Write("bad.so", "not a library");
    mDir.Write("dump.qes", R"({"ImageInfo": {"mPixelChannels": "ARGB", "mChannelFormat": "U8"}})");
    const std::string tooLong = ": cannot be written: File name too long\n";
    const struct {
        std::string arguments; // OUT.EXT stands for the output
        std::string environment;
    } cases[] = {
        {"render {m.ply} --plugin {bad.so} -o OUT.png"},
        {"render --project {p.json} --plugin {bad.so} --frames 0-2 -o OUT_#.png"},
        {"replay {dump.qes} -o OUT.png"},
        {"export {m.ply} --plugin {bad.so} -o OUT.ply"},
        {"export --project {p.json} --plugin {bad.so} -o OUT.ply"},
        {"press export --project {p.json} --plugin {bad.so} -o OUT.ply"},
        {"project new OUT.json"},
        {"project save {p.json} OUT.json --plugin {bad.so}"},
        {"text Hi -o OUT.png", "BRIMLOW_GPU_MAX_TEXTURE_SIZE=8"},
        {"ui --plugin {bad.so} --panel OUT.png"},
        {"ui --plugin {bad.so} --overlay OUT.png --panel {ok.png}"},
    };
    const std::vector<std::string> names{"bad.so", deep.lexically_relative(mDir.Path()).begin()->string(), "dump.qes",
                                         "m.ply", "p.json"};
    // The output's own path, then a path whose partial file's is too long.
    for (const size_t length : {pathMax, pathMax - 6}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.arguments + " of " + std::to_string(length) + " bytes");
            std::string arguments = InFolder(c.arguments, mDir.Path());
            const size_t out = arguments.find("OUT");
            const size_t end = arguments.find(' ', out);
            const std::string pattern = arguments.substr(out, end == std::string::npos ? std::string::npos : end - out);
            const std::string file = path(length, pattern.substr(3));
            std::string output = file; // the first frame's, for a range
            if (const size_t number = output.find('#'); number != std::string::npos)
                output.replace(number, 1, "0");
            arguments.replace(out, pattern.size(), file);
            const ProgramRun run = RunProgram(arguments, true, c.environment);
            EXPECT_EQ(run.exitCode, 1) << run.output;
            const size_t commandEnd = arguments.find(arguments.starts_with("project") ? " /" : " ");
            const std::string command = arguments.substr(0, commandEnd);
            EXPECT_EQ(run.output, "brimlow " + command + ": " + output + tooLong);
            EXPECT_EQ(mDir.Names(), names);
            EXPECT_TRUE(fs::is_empty(deep));
        }
    }

    // A range whose first frame's file is a link to a file elsewhere: that frame is written there,
    // but the next frame's path is too long, and nothing is drawn.
    mDir.Write("nine.png", "an earlier frame");
    const std::string pattern = path(pathMax - 1, "_#.png");
    fs::create_symlink(mDir / "nine.png", pattern.substr(0, pattern.size() - 5) + "9.png");
    const ProgramRun range = Run("render --project {p.json} --frames 9-10 -o " + pattern);
    EXPECT_EQ(range.exitCode, 1) << range.output;
    EXPECT_EQ(range.output, "brimlow render: " + pattern.substr(0, pattern.size() - 5) + "10.png" + tooLong);
    EXPECT_EQ(mDir.Read("nine.png"), "an earlier frame");

    // The longest paths whose partial files' paths are shorter than PATH_MAX are written, by the
    // host and by the effect.
    const size_t longest = pathMax - 1 - standin::kPartialFileEndingLength;
    for (const std::string& line : {"project new " + path(longest, ".json"),
                                    "render {m.ply} --size 8x8 -o " + path(longest, ".png"),
                                    "export {m.ply} -o " + path(longest, ".ply")}) {
        SCOPED_TRACE(line);
        const ProgramRun written = Run(line + " > /dev/null");
        EXPECT_EQ(written.exitCode, 0) << written.output;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(deep), {}), 4) << "three outputs and the link";
}

// The extension decides the format, in any case; a wrong one is a usage error and writes nothing.
TEST_F(FileArgumentsTest, TheExtensionOfAnOutputSaysItsFormat)
{
    const struct {
        std::string arguments;
        std::string refusal; // none: accepted
        std::string written;
    } cases[] = {
        {"text Hi -o {t.jpg}", "text: -o takes a .png file name, not '{t.jpg}'", ""},
        {"ui --panel {x.jpg}", "ui: --panel takes a .png file name, not '{x.jpg}'", ""},
        {"ui --overlay {x.png.txt}", "ui: --overlay takes a .png file name, not '{x.png.txt}'", ""},
        {"export {m.ply} -o {x.png}", "export: -o takes a .ply file name, not '{x.png}'", ""},
        {"press export --project {p.json} -o {x.png}", "press: -o takes a .ply file name, not '{x.png}'", ""},
        {"project new {x.ply}", "project new: FILE takes a .json file name, not '{x.ply}'", ""},
        {"project save {p.json} {m.ply}", "project save: SAVED takes a .json file name, not '{m.ply}'", ""},
        {"render --size 8x8 -o {x.jpg}", "render: 8-bit frames are written as .png files, not '{x.jpg}'", ""},
        {"text Hi -o {T.PNG}", "", "T.PNG"},
        {"render --size 8x8 -o {X.PNG}", "", "X.PNG"},
        {"render --size 8x8 --depth 32 -o {X.Exr}", "", "X.Exr"},
        {"export {m.ply} -o {E.PLY}", "", "E.PLY"},
        {"project new {N.JSON}", "", "N.JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = Run(c.arguments);
        const std::vector<std::string> before{"m.ply", "p.json"};
        std::vector<std::string> expected = before;
        if (!c.written.empty()) {
            EXPECT_EQ(run.exitCode, 0) << run.output;
            expected.push_back(c.written);
            std::sort(expected.begin(), expected.end());
        } else {
            EXPECT_EQ(run.exitCode, 2) << run.output;
            EXPECT_EQ(run.output, InFolder("brimlow " + c.refusal + "\n", mDir.Path()));
        }
        EXPECT_EQ(mDir.Names(), expected);
        if (!c.written.empty())
            fs::remove(mDir / c.written);
    }
}

} // namespace
