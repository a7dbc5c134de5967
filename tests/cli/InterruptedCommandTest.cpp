// A command stopped by a signal: the partial file it was writing goes, whoever made it (the host,
// or the effect for an export), the files already written and those that were there before stay
// whole, and the program ends by that signal, as a shell expects of a program it interrupts, up to
// its very end. Each run is held at the moment the test names (tests/support/StopAt.cpp) and
// signalled then.

#include "PngImage.h"
#include "StoppingProgram.h"
#include "TorusProject.h"
#include "support/Flavour.h"
#include "support/LongFileNames.h"
#include "support/RestrictedNamespaces.h"
#include "support/TempFolder.h"

#include <StandInFiles/PartialFiles.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brimlow::test::StoppingProgram;
using Names = std::vector<std::string>;

const std::string kModel = std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply";

bool EndedBy(int status, int signal)
{
    return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// How a program ended, from its wait status (-1: not within the time StoppingProgram gives it).
std::string Ending(int status)
{
    if (status == -1)
        return "not within a minute";
    if (WIFSIGNALED(status))
        return std::string("by ") + strsignal(WTERMSIG(status));
    return "with exit code " + std::to_string(WEXITSTATUS(status));
}

// The partial files in a folder, sorted.
Names PartialFilesIn(const fs::path& folder)
{
    Names partials;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().ends_with(".saving"))
            partials.push_back(entry.path().filename().string());
    std::sort(partials.begin(), partials.end());
    return partials;
}

// Partial files of other writers of `output`, begun before, in the folder: several, so that the
// folder lists them in an order of its own, where the first listed is not the first by name. The
// random part of each new one sorts before all others' and after them in turn until the folder
// lists them so: at once where it lists files in the order they were made or the other way round.
Names EarlierPartialFiles(const brimlow::test::TempFolder& folder, const std::string& output, size_t nameMax)
{
    Names made;
    for (const char* random : {"m", "a", "z", "9", "zz", "8", "zzz", "7", "zzzz", "6", "zzzzz", "5"}) {
        const std::string ending = std::string(".") + random + ".saving";
        made.push_back(output.substr(0, std::min(output.size(), nameMax - ending.size())) + ending);
        folder.Write(made.back(), "another writer's, begun before");
        Names listed; // in the folder's order
        for (const auto& entry : fs::directory_iterator(folder.Path()))
            if (std::find(made.begin(), made.end(), entry.path().filename().string()) != made.end())
                listed.push_back(entry.path().filename().string());
        if (!listed.empty() && listed.front() != *std::min_element(listed.begin(), listed.end()))
            return made;
    }
    ADD_FAILURE() << "the folder lists every earlier partial file first by name";
    return made;
}

// A render of three frames, stopped while it writes the second: by a user (Ctrl-C), a system, a
// terminal, a batch scheduler before the job's end, or the reader of a pipe.
TEST(InterruptedCommand, TheFrameBeingWrittenGoesAndTheProgramEndsByTheSignal)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal));
        const brimlow::test::TempFolder folder("brimlow-interrupted");
        StoppingProgram run({"render", kModel, "--size", "64x36", "--frames", "0-2", "-o", (folder / "f_#.png").string()},
                            "partial:2");
        ASSERT_TRUE(run.WaitForTheMoment());
        ASSERT_EQ(PartialFilesIn(folder.Path()).size(), 1u) << "the second frame is being written";

        EXPECT_TRUE(EndedBy(run.SignalAndWait(signal), signal));
        EXPECT_EQ(folder.Names(), Names{"f_0.png"});
        EXPECT_EQ(brimlow::test::ReadPng(folder / "f_0.png").width, 64u) << "the first frame is whole";
    }
}

// The effect writes the export beside its target under a name the host never sees: the one it
// made during the press goes, the earlier file and the partial files of other writers begun before
// stay. The longest name the folder takes makes the effect cut its partial file's name. Through a
// symbolic link to a file yet to be made in another folder, the partial file lies there, and goes.
TEST(InterruptedCommand, AnInterruptedExportLeavesNoPartialFile)
{
    const brimlow::test::TempFolder folder("brimlow-interrupted-export");
    const std::string project = brimlow::test::WriteProject(folder / "p.json", brimlow::test::TorusProject());
    const size_t nameMax = brimlow::test::MaxFileNameLength(folder.Path());
    const struct {
        std::vector<std::string> arguments; // the output follows
        std::string output;
        int signal;
        std::string linked; // the file the output is a link to; none: the output is a file
    } cases[] = {
        {{"export", kModel, "-o"}, "e.ply", SIGINT},
        {{"press", "export", "--project", project, "-o"}, "e.ply", SIGTERM},
        {{"export", kModel, "-o"}, std::string(nameMax - 4, 'e') + ".ply", SIGHUP},
        {{"export", kModel, "-o"}, "to-sub.ply", SIGINT, "sub/e.ply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + std::to_string(c.output.size()));
        const fs::path written = folder / (c.linked.empty() ? c.output : c.linked);
        if (c.linked.empty()) {
            folder.Write(c.output, "earlier");
        } else {
            fs::create_directories(written.parent_path());
            fs::create_symlink(c.linked, folder / c.output);
        }
        Names others = c.linked.empty() ? EarlierPartialFiles(folder, c.output, nameMax) : Names{};
        const Names before = folder.Names();
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back((folder / c.output).string());
        StoppingProgram run(arguments, "partial:1");
        ASSERT_TRUE(run.WaitForTheMoment());
        ASSERT_EQ(PartialFilesIn(written.parent_path()).size(), others.size() + 1) << "the effect writes its own";

        EXPECT_TRUE(EndedBy(run.SignalAndWait(c.signal), c.signal));
        EXPECT_EQ(folder.Names(), before);
        std::sort(others.begin(), others.end());
        EXPECT_EQ(PartialFilesIn(written.parent_path()), others);
        EXPECT_EQ(folder.Read(c.output), c.linked.empty() ? "earlier" : "");
        EXPECT_EQ(fs::is_symlink(folder / c.output), !c.linked.empty());
        fs::remove(folder / c.output);
        for (const std::string& other : others)
            fs::remove(folder / other);
    }
}

// The platform stand-ins write their stores beside themselves too, inside the plug-in where the host
// never sees the names: the macOS pasteboard and preferences, the Windows clipboard and the settings
// files under the application-data folder (the framework's). The host watches their folders, which
// it finds from the same variables, so that the one being written goes, even in a folder the run
// made, and a partial file of another writer begun before and the store's earlier file stay.
TEST(InterruptedCommand, AnInterruptedStandInStoreLeavesNoPartialFile)
{
    const brimlow::test::TempFolder folder("brimlow-interrupted-stores");
    const std::string project = brimlow::test::WriteProject(folder / "p.json", brimlow::test::TorusProject());
    const bool mac = brimlow::test::IsMetal();
    const fs::path clipboard = mac ? "foundation/Pasteboards/com.apple.pasteboard.clipboard.json" : "win32/Clipboard";
    const std::string earlier = mac ? R"({"items": []})" : "{}"; // a store each stand-in reads
    const struct {
        std::vector<std::string> arguments;
        fs::path store;     // below the stand-ins' root; its partial file is the first one the run writes
        std::string others; // another writer's partial file beside it; none: a root the run makes
        int signal;
    } cases[] = {
        {{"press", "copy", "--project", project}, clipboard, clipboard.filename().string() + ".AbC123.saving", SIGINT},
        {{"info"}, // the settings are written back when the effect is set down
         mac ? "foundation/Library/Preferences/CurrentApplication.json"
             : "win32/AppData/Roaming/vantorel/Plugins/BrimlowAE/s.json",
         mac ? "CurrentApplication.json.AbC123.saving" : "s.json.0000abcd.saving", SIGTERM},
        {{"press", "copy", "--project", project}, clipboard, "", SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store.string() + " " + strsignal(c.signal));
        const brimlow::test::TempFolder root("brimlow-interrupted-root");
        const fs::path store = root / c.store;
        if (!c.others.empty()) {
            fs::create_directories(store.parent_path());
            root.Write(c.store, earlier);
            root.Write(store.parent_path() / c.others, "another writer's, begun before");
        }
        setenv("BRIMLOW_STANDIN_ROOT", root.Path().c_str(), 1);
        StoppingProgram run(c.arguments, "partial:1");
        ASSERT_TRUE(run.WaitForTheMoment());
        ASSERT_EQ(PartialFilesIn(store.parent_path()).size(), c.others.empty() ? 1u : 2u) << "the stand-in writes its store";

        EXPECT_TRUE(EndedBy(run.SignalAndWait(c.signal), c.signal));
        EXPECT_EQ(PartialFilesIn(store.parent_path()), c.others.empty() ? Names{} : Names{c.others});
        EXPECT_EQ(root.Read(c.store), c.others.empty() ? "" : earlier) << "the store as it was";
    }
}

// Runs share the stand-ins' root: a run that is interrupted removes its own partial files there and
// nothing else, neither the partial file another run is writing at that moment (its copy's clipboard,
// its settings written back as the effect is set down), nor one of a run in another container whose
// process has the interrupted run's id, nor a file of any other form that another program made there
// during the run.
TEST(InterruptedCommand, AnInterruptedRunLeavesTheFilesOtherRunsWrite)
{
    const brimlow::test::TempFolder folder("brimlow-interrupted-others");
    const std::string project = brimlow::test::WriteProject(folder / "p.json", brimlow::test::TorusProject());
    const bool mac = brimlow::test::IsMetal();
    const fs::path clipboard = mac ? "foundation/Pasteboards/com.apple.pasteboard.clipboard.json" : "win32/Clipboard";
    const fs::path settings = mac ? "foundation/Library/Preferences/CurrentApplication.json"
                                  : "win32/AppData/Roaming/vantorel/Plugins/BrimlowAE/s.json";
    const std::string earlier = mac ? R"({"items": []})" : "{}"; // a store each stand-in reads
    const struct {
        std::vector<std::string> arguments; // of the other run
        fs::path store;                     // that it is writing when the interrupted run is signalled
        int signal;
    } cases[] = {
        {{"press", "copy", "--project", project}, clipboard, SIGTERM},
        {{"info"}, settings, SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store.string());
        const brimlow::test::TempFolder root("brimlow-interrupted-root");
        for (const fs::path& store : {clipboard, settings}) { // folders the interrupted run watches
            fs::create_directories((root / store).parent_path());
            root.Write(store, earlier);
        }
        setenv("BRIMLOW_STANDIN_ROOT", root.Path().c_str(), 1);
        StoppingProgram interrupted({"render", kModel, "--size", "64x36", "-o", (folder / "r.png").string()},
                                    "partial:1");
        ASSERT_TRUE(interrupted.WaitForTheMoment());
        StoppingProgram other(c.arguments, "partial:1");
        ASSERT_TRUE(other.WaitForTheMoment());
        const fs::path storeFolder = (root / c.store).parent_path();
        root.Write(storeFolder / "report.final.saving", "another program's");
        const standin::PartialFileOwner twin{interrupted.Pid(), ~standin::ThisProcessAsOwner().space};
        root.Write(standin::PartialFileName(root / c.store, twin, 1, standin::MaxFileNameLength(storeFolder)),
                   "of the interrupted run's id, in another container");
        const Names before = PartialFilesIn(storeFolder);
        ASSERT_EQ(before.size(), 3u) << "the other run writes its store";

        EXPECT_TRUE(EndedBy(interrupted.SignalAndWait(c.signal), c.signal));
        EXPECT_EQ(PartialFilesIn(storeFolder), before);
        EXPECT_EQ(PartialFilesIn(folder.Path()), Names{}) << "the interrupted run's own partial file goes";
    }
}

// A signal that comes once everything is written, as the program ends, still ends it by that
// signal: by the end a command reaches once its outputs are written (render) and by the return
// from its work (export, project save).
TEST(InterruptedCommand, ASignalAtTheVeryEndEndsTheProgramByIt)
{
    const brimlow::test::TempFolder folder("brimlow-interrupted-end");
    const std::string project = brimlow::test::WriteProject(folder / "p.json", brimlow::test::TorusProject());
    const struct {
        std::vector<std::string> arguments;
        std::string output;
        int signal;
    } cases[] = {
        {{"render", kModel, "--size", "64x36", "-o"}, "r.png", SIGINT},
        {{"render", kModel, "--size", "64x36", "-o"}, "r.png", SIGTERM},
        {{"export", kModel, "-o"}, "e.ply", SIGHUP},
        {{"project", "save", project}, "s.json", SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + strsignal(c.signal));
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back((folder / c.output).string());
        StoppingProgram run(arguments, "exit");
        ASSERT_TRUE(run.WaitForTheMoment());
        EXPECT_TRUE(fs::exists(folder / c.output)) << "written before the end";

        EXPECT_TRUE(EndedBy(run.SignalAndWait(c.signal), c.signal));
        EXPECT_EQ(PartialFilesIn(folder.Path()), Names{});
        fs::remove(folder / c.output);
    }
}

// A container started without an init runs the program as the first process of its PID namespace,
// which the kernel ends by no signal left to its default action, not even one the process raises.
// Stopped there by a signal (docker stop, kubectl delete), the program removes the frame being
// written as anywhere, then exits with the code a shell gives a process ended by the signal, rather
// than by a crash. A standard output whose reader has gone ends it the same way, whether or not the
// command takes the termination signals (params, --help), rather than leaving it waiting.
TEST(InterruptedCommand, AsAContainersFirstProcessTheProgramExitsWithTheSignalsCode)
{
    const brimlow::test::TempFolder folder("brimlow-interrupted-first");
    const std::vector<std::string> render{"render", kModel,           "--size", "64x36", "--frames",
                                          "0-2",    "-o", (folder / "f_#.png").string()};
    const struct {
        std::vector<std::string> arguments;
        std::string stopAt; // signalled there; none: the program ends by itself
        int signal;
    } cases[] = {
        {render, "partial:2", SIGTERM},
        {render, "partial:2", SIGQUIT},
        {{"params"}, "", SIGPIPE},
        {{"--help"}, "", SIGPIPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + strsignal(c.signal));
        StoppingProgram run(c.arguments, c.stopAt,
                            {.outputReaderGone = c.stopAt.empty(), .firstOfANewPidNamespace = true});
        if (!run.StartRefusal().empty()) {
            GTEST_SKIP() << run.StartRefusal();
        }
        if (!c.stopAt.empty()) {
            ASSERT_TRUE(run.WaitForTheMoment());
        }
        const int status = c.stopAt.empty() ? run.WaitForTheEnd() : run.SignalAndWait(c.signal);
        EXPECT_EQ(Ending(status), "with exit code " + std::to_string(128 + c.signal));
    }
    EXPECT_EQ(folder.Names(), Names{"f_0.png"});
    EXPECT_EQ(brimlow::test::ReadPng(folder / "f_0.png").width, 64u) << "the first frame is whole";
}

// Where a machine's policy refuses a user namespace its map, the container's first process cannot be
// started and the test above skips, saying why, rather than failing; where the map is given, it runs.
class InterruptedCommandWhereNamespacesAreRestricted
    : public ::testing::TestWithParam<brimlow::test::NamespaceMaker> {};

TEST_P(InterruptedCommandWhereNamespacesAreRestricted, TheFirstProcessTestSkipsOnlyWhereTheMapIsRefused)
{
    brimlow::test::ExpectSkippedOnlyWhereTheMapIsRefused(
        "InterruptedCommand.AsAContainersFirstProcessTheProgramExitsWithTheSignalsCode", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Makers, InterruptedCommandWhereNamespacesAreRestricted, brimlow::test::NamespaceMakers(),
                         brimlow::test::TestNameOf);

// Runs under a limit of processes, as a user of its own where the tests run as root: one whose
// places are open to it, and one that must read a folder closed to it. The sanitizer lane leaves
// such runs out (ProcessLimitsTest.cpp).
std::vector<std::string> UnderALimitOfProcesses()
{
#if defined(__SANITIZE_ADDRESS__)
    return {};
#else
    return {"ProgramUnderLimits.ACommandWhoseDriverFindsTheRoomTakenEndsNamingTheLimit",
            "ProgramUnderLimits.AModelInAFolderClosedToOtherUsersIsReadByTheRunsOwnUser"};
#endif
}

// In the runtime's default shape, the runs that need what it withholds: a user of its own, and new
// namespaces made by root and by the makers. Where every right is inheritable, the runs that take
// rights away: a user of its own, and the program without root's rights over files. The makers'
// runs there, the longest of all, are left to the stand-in files' tests, which run them through the
// same makers (support/RestrictedNamespaces.h) in a second.
std::vector<std::string> TestsIn(brimlow::test::ContainerShape shape)
{
    std::vector<std::string> tests = UnderALimitOfProcesses();
    if (shape == brimlow::test::ContainerShape::RuntimesDefault) {
        const std::vector<std::string> namespaces = brimlow::test::NamespaceTestsIn(
            shape, "InterruptedCommand.AsAContainersFirstProcessTheProgramExitsWithTheSignalsCode",
            "Makers/InterruptedCommandWhereNamespacesAreRestricted.TheFirstProcessTestSkipsOnlyWhereTheMapIsRefused");
        tests.insert(tests.end(), namespaces.begin(), namespaces.end());
    } else {
        tests.push_back("Program.ImportRefusesAFileTheHostCannotRead");
    }
    return tests;
}

// The program's tests that need a right a container may withhold, or that take rights away from what
// they run, run again as a container's root (support/ContainerShapes.h). One of each kind of run:
// the others of a kind differ in what the program does, not in the rights they ask of the machine.
class ProgramAsAContainersRoot : public ::testing::TestWithParam<brimlow::test::ContainerShape> {};

TEST_P(ProgramAsAContainersRoot, TheTestsOfItsRightsPassOrSkipSayingWhy)
{
    brimlow::test::ExpectPassingAsAContainersRoot(GetParam(), TestsIn(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ProgramAsAContainersRoot, brimlow::test::ContainerShapes(),
                         brimlow::test::TestNameOfShape);

} // namespace
