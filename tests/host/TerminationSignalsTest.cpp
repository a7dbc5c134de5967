// The signals that end the process, taken by a thread of their own: the partial files of the moment
// go, the host's and those a plug-in makes for a watched target, and the process ends by the signal,
// whenever it comes before the end. Signals the caller ignores or handles stay so.

#include "BrimlowHost/files/ReplacingFile.h"
#include "BrimlowHost/TerminationSignals.h"

#include "support/AnotherUsersFile.h"
#include "support/TempFolder.h"
#include "support/ThreadsCannotStart.h"

#include <StandInFiles/PartialFiles.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/prctl.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using brimlow::host::RemovePartialFilesOnSignals;
using brimlow::host::ReplacingFile;
using brimlow::host::StopTakingSignals;
using brimlow::host::WatchedPartialFiles;
using standin::PartialFileOwner;
namespace fs = std::filesystem;

// The signals that end a process by their default action, but SIGKILL, the faults a program raises
// itself and the real-time signals.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM,
                                  SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};

class TerminationSignalsTest : public ::testing::Test {
protected:
    brimlow::test::TempFolder mFolder{"brimlow-signals"};
};

// The longest a death test's child may take: one whose removal of partial files hangs ends with
// the exit code 124 then, and fails its test (each stops at its first failed round) rather than
// waiting for ctest's time limit. A thread of its own, every signal blocked in it, that takes no
// signal from the test.
void BoundTheTime()
{
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        std::_Exit(124);
    }).detach();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// A child that ends by a signal whose default action dumps core (SIGQUIT, SIGXCPU) writes none.
void DumpNoCore()
{
    ::prctl(PR_SET_DUMPABLE, 0);
}

// The partial file of `target` that `owner` makes with the random number `random`.
std::string PartialFileOf(const fs::path& target, const PartialFileOwner& owner, uint32_t random)
{
    return standin::PartialFileName(target, owner, random, standin::MaxFileNameLength(target.parent_path()));
}

// A process of this one's id in another PID namespace (a container's), or on another machine.
PartialFileOwner TwinOf(const PartialFileOwner& owner)
{
    return {owner.process, ~owner.space};
}

// After `delay`, a thread with the signal open to it, as a library's thread may have it, sends
// the process SIGTERM.
void TerminateAfter(std::chrono::microseconds delay)
{
    std::thread([delay] {
        sigset_t open;
        sigemptyset(&open);
        sigaddset(&open, SIGTERM);
        pthread_sigmask(SIG_UNBLOCK, &open, nullptr);
        std::this_thread::sleep_for(delay);
        ::kill(::getpid(), SIGTERM);
        for (;;)
            ::pause();
    }).detach();
}

// Two threads create and drop partial files without end while a third sends the process SIGTERM.
// Whichever thread the signal reaches, no partial file survives, and the process ends by the signal.
[[noreturn]] void WriteUntilTerminated(const fs::path& target, std::chrono::microseconds delay)
{
    BoundTheTime();
    RemovePartialFilesOnSignals();
    for (int writer = 0; writer < 2; ++writer)
        std::thread([target] {
            for (;;) {
                ReplacingFile file(target);
                file.Write("x", 1);
            }
        }).detach();
    TerminateAfter(delay);
    for (;;)
        ::pause();
}

TEST_F(TerminationSignalsTest, ASignalLeavesNoPartialFileWhicheverThreadTakesIt)
{
    for (int round = 1; round <= 20; ++round) {
        ASSERT_EXIT(WriteUntilTerminated(mFolder / "a.txt", std::chrono::microseconds(300 * round)),
                    ::testing::KilledBySignal(SIGTERM), "")
            << "round " << round;
        ASSERT_EQ(mFolder.Names(), std::vector<std::string>{}) << "round " << round;
    }
}

// A writer of its own, as a plug-in's, on the thread that watches the target: partial files of the
// target made without end, each written, closed and moved over it, while SIGTERM comes. Another
// process (here the test's) begins its own partial file of the target meanwhile.
[[noreturn]] void WriteWatchedUntilTerminated(const fs::path& target, std::chrono::microseconds delay)
{
    BoundTheTime();
    RemovePartialFilesOnSignals();
    const WatchedPartialFiles watched(target);
    const PartialFileOwner self = standin::ThisProcessAsOwner();
    std::fclose(std::fopen(PartialFileOf(target, {::getppid(), self.space}, 1).c_str(), "wb"));
    TerminateAfter(delay);
    for (uint32_t count = 0;; ++count) {
        const std::string partial = PartialFileOf(target, self, count);
        std::FILE* file = std::fopen(partial.c_str(), "wb");
        std::fputs("x", file);
        std::fclose(file);
        std::rename(partial.c_str(), target.c_str());
    }
}

// The files the watching thread made go, wherever the signal finds it (the thread is stopped
// before the folder is looked at); a partial file of the target that was there before the watch
// stays, as do another target's and another process's.
TEST_F(TerminationSignalsTest, AWatchedWritersPartialFilesGoAndOthersStay)
{
    const std::string anotherProcesss =
        fs::path(PartialFileOf(mFolder / "a.txt", standin::ThisProcessAsOwner(), 1)).filename();
    mFolder.Write("a.txt.before.saving", "begun by another writer before the watch");
    mFolder.Write("b.txt.0000abcd.saving", "another target's");
    for (int round = 1; round <= 20; ++round) {
        ASSERT_EXIT(WriteWatchedUntilTerminated(mFolder / "a.txt", std::chrono::microseconds(300 * round)),
                    ::testing::KilledBySignal(SIGTERM), "")
            << "round " << round;
        std::vector<std::string> left = mFolder.Names();
        std::erase(left, "a.txt");
        std::vector<std::string> expected{"a.txt.before.saving", anotherProcesss, "b.txt.0000abcd.saving"};
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(left, expected) << "round " << round;
        fs::remove(mFolder / anotherProcesss);
    }
}

// A writer's own folder, which it may make after the watch begins, watched for the partial files of
// one target or of any: those the watching thread made there go when the signal comes; a file of
// that folder that is no partial file of this process's for the target stays. In the names, "{own}"
// stands for the ending of this process's partial files, "{other}" for another process's, "{twin}"
// for a process's of this one's id in another container.
[[noreturn]] void MakeInWatchedFolderThenTerminate(const fs::path& folder, const std::string& target,
                                                   const std::vector<std::string>& made)
{
    BoundTheTime();
    RemovePartialFilesOnSignals();
    const WatchedPartialFiles watched = WatchedPartialFiles::InFolder(folder, target);
    fs::create_directories(folder);
    for (const std::string& name : made)
        std::fclose(std::fopen((folder / name).c_str(), "wb"));
    ::kill(::getpid(), SIGTERM);
    for (;;)
        ::pause();
}

// The ending of the partial files that `owner` makes with the random number 0xabcd.
std::string EndingOf(const PartialFileOwner& owner)
{
    return PartialFileOf("", owner, 0xabcd); // no name kept: the ending alone
}

// The names with "{own}", "{twin}" and "{other}" in place.
std::vector<std::string> Named(std::vector<std::string> names, const PartialFileOwner& own,
                               const PartialFileOwner& other)
{
    const std::pair<std::string, std::string> endings[] = {
        {"{own}", EndingOf(own)}, {"{twin}", EndingOf(TwinOf(own))}, {"{other}", EndingOf(other)}};
    for (std::string& name : names)
        for (const auto& [mark, ending] : endings)
            if (const size_t at = name.find(mark); at != std::string::npos)
                name.replace(at, mark.size(), ending);
    return names;
}

// The names of `made` made in the child, with its own process id and the test's.
[[noreturn]] void MakeNamedInWatchedFolderThenTerminate(const fs::path& folder, const std::string& target,
                                                        const std::vector<std::string>& made)
{
    const PartialFileOwner self = standin::ThisProcessAsOwner();
    MakeInWatchedFolderThenTerminate(folder, target, Named(made, self, {::getppid(), self.space}));
}

// The names of a folder, sorted, with the child's endings ("{own}", "{twin}") and this process's
// ("{other}") put back: the child's are those of the form with another process id, after which
// they hold the child's space, or the twin's.
std::vector<std::string> NamesLeft(const fs::path& folder)
{
    const PartialFileOwner self = standin::ThisProcessAsOwner();
    const std::string other = EndingOf(self);
    const size_t afterTheId = std::string_view(".PPPPPPPP").size();
    const std::pair<std::string, std::string> childs[] = {{"{own}", other.substr(afterTheId)},
                                                          {"{twin}", EndingOf(TwinOf(self)).substr(afterTheId)}};
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.ends_with(other))
            name.replace(name.size() - other.size(), other.size(), "{other}");
        else
            for (const auto& [mark, afterId] : childs)
                if (name.size() >= other.size() && name.ends_with(afterId)) {
                    name.replace(name.size() - other.size(), other.size(), mark);
                    break;
                }
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(TerminationSignalsTest, AWatchedFolderMadeAfterTheWatchLosesTheWritersPartialFiles)
{
    const struct {
        std::string target;
        std::vector<std::string> made;
        std::vector<std::string> left;
    } cases[] = {
        {"Clipboard",
         {"Clipboard", "Clipboard{own}", "Clipboard{other}", "Clipboard{twin}", "Other{own}", "Clip{own}",
          "Clipboard.AbC123.saving"},
         {"Clip{own}", "Clipboard", "Clipboard.AbC123.saving", "Clipboard{other}", "Clipboard{twin}", "Other{own}"}},
        {"",
         {"a.json", "a.json{own}", "b.json{other}", "c.json{twin}", "b.json.0000abcd.saving", "report.final.saving",
          ".saving", "c.json.sav"},
         {".saving", "a.json", "b.json.0000abcd.saving", "b.json{other}", "c.json.sav", "c.json{twin}",
          "report.final.saving"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const fs::path folder = mFolder / "made" / "later";
        ASSERT_EXIT(MakeNamedInWatchedFolderThenTerminate(folder, c.target, c.made),
                    ::testing::KilledBySignal(SIGTERM), "");
        std::vector<std::string> left = c.left;
        std::sort(left.begin(), left.end());
        EXPECT_EQ(NamesLeft(folder), left);
        fs::remove_all(mFolder / "made");
    }
}

// A watched folder made after the watch began, then swapped for a link of another user's to a
// folder that holds a file of the form of the writer's partial files; then SIGTERM comes.
[[noreturn]] void SwapWatchedFolderThenTerminate(const fs::path& folder, const fs::path& elsewhere)
{
    BoundTheTime();
    RemovePartialFilesOnSignals();
    const WatchedPartialFiles watched = WatchedPartialFiles::InFolder(folder, "Clipboard");
    std::fclose(std::fopen(PartialFileOf(elsewhere / "Clipboard", standin::ThisProcessAsOwner(), 1).c_str(), "wb"));
    fs::create_symlink(elsewhere, folder);
    if (::lchown(folder.c_str(), brimlow::test::kAnotherUser, brimlow::test::kAnotherUser) != 0)
        std::_Exit(125);
    ::kill(::getpid(), SIGTERM);
    for (;;)
        ::pause();
}

// The watched folder is walked to when the signal comes under the rule for links: another user's
// link in its place leads the removal nowhere else, and what the link leads to stays.
TEST_F(TerminationSignalsTest, AWatchedFolderSwappedForAnotherUsersLinkLeadsNoRemovalElsewhere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user may give a link to another user";
    fs::create_directory(mFolder / "elsewhere");
    ASSERT_EXIT(SwapWatchedFolderThenTerminate(mFolder / "store", mFolder / "elsewhere"),
                ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(mFolder / "elsewhere"), fs::directory_iterator()), 1);
}

// A writer held at a known point, its partial files on the disk: the host's own, and one a plug-in
// made for a watched target. Then the signal comes, as another process sends it.
[[noreturn]] void SignalWhileWriting(const fs::path& folder, int signal)
{
    BoundTheTime();
    DumpNoCore();
    RemovePartialFilesOnSignals();
    ReplacingFile file(folder / "frame.png");
    file.Write("x", 1);
    const WatchedPartialFiles watched(folder / "e.ply");
    std::fclose(std::fopen(PartialFileOf(folder / "e.ply", standin::ThisProcessAsOwner(), 1).c_str(), "wb"));
    ::kill(::getpid(), signal);
    for (;;)
        ::pause();
}

TEST_F(TerminationSignalsTest, EverySignalThatEndsTheProcessRemovesThePartialFilesFirst)
{
    for (const int signal : kEndingSignals) {
        ASSERT_EXIT(SignalWhileWriting(mFolder.Path(), signal), ::testing::KilledBySignal(signal), "")
            << strsignal(signal);
        EXPECT_EQ(mFolder.Names(), std::vector<std::string>{}) << strsignal(signal);
        fs::remove_all(mFolder.Path());
        fs::create_directory(mFolder.Path());
    }
}

volatile sig_atomic_t gHandled = 0;

void Handle(int)
{
    gHandled = 1;
}

// A signal the caller ignores (nohup), or that a tool handles (a sanitizer, a profiler), while a
// file is written: it changes nothing, the file is written, and the choice stays after the end.
[[noreturn]] void SignalSetAsideWhileWriting(const fs::path& folder, int signal, bool ignored)
{
    BoundTheTime();
    const sighandler_t choice = ignored ? SIG_IGN : &Handle;
    ::signal(signal, choice);
    RemovePartialFilesOnSignals();
    {
        ReplacingFile file(folder / "a.txt");
        file.Write("x", 1);
        ::kill(::getpid(), signal);
        while (!ignored && gHandled == 0) // on whichever thread has it open
            std::this_thread::yield();
        file.Commit();
    }
    StopTakingSignals();
    struct sigaction after {};
    ::sigaction(signal, nullptr, &after);
    std::_Exit(after.sa_handler == choice ? 0 : 2);
}

TEST_F(TerminationSignalsTest, ASignalIgnoredOrHandledBeforeStaysSo)
{
    for (const int signal : kEndingSignals)
        for (const bool ignored : {true, false}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (ignored ? ", ignored" : ", handled"));
            ASSERT_EXIT(SignalSetAsideWhileWriting(mFolder.Path(), signal, ignored), ::testing::ExitedWithCode(0), "");
            EXPECT_EQ(mFolder.Names(), std::vector<std::string>{"a.txt"});
            fs::remove(mFolder / "a.txt");
        }
}

// The program's own write to a closed pipe raises SIGPIPE in the writing thread, where it is
// blocked: the write fails with EPIPE, and the process goes on to end as its writer decides.
[[noreturn]] void WriteToAClosedPipe()
{
    BoundTheTime();
    RemovePartialFilesOnSignals();
    int ends[2];
    if (::pipe(ends) != 0)
        std::_Exit(2);
    ::close(ends[0]);
    const bool failed = ::write(ends[1], "x", 1) == -1 && errno == EPIPE;
    StopTakingSignals();
    std::_Exit(failed ? 0 : 3);
}

TEST_F(TerminationSignalsTest, AWriteToAClosedPipeFailsRatherThanEndingTheProcess)
{
    EXPECT_EXIT(WriteToAClosedPipe(), ::testing::ExitedWithCode(0), "");
}

// Whether the signal's default action dumps core. The kernel ends the process at once when it sends
// any other that ends it, but lets the thread that takes one of these dump the core first: an exit
// of another thread meanwhile may come before.
bool DumpsCore(int signal)
{
    return signal == SIGQUIT || signal == SIGXCPU;
}

// The program's end: the signal sent just before, or at the same time, or after the signals are
// handed back, still ends the process by it.
[[noreturn]] void SignalThenEnd(int signal, bool beforeTheEnd)
{
    BoundTheTime();
    DumpNoCore();
    RemovePartialFilesOnSignals();
    if (beforeTheEnd)
        ::kill(::getpid(), signal);
    StopTakingSignals();
    if (!beforeTheEnd) {
        ::kill(::getpid(), signal);
        while (DumpsCore(signal))
            ::pause();
    }
    std::_Exit(0);
}

TEST_F(TerminationSignalsTest, ASignalBeforeTheEndEndsTheProcessByIt)
{
    for (const int signal : kEndingSignals)
        for (const bool beforeTheEnd : {true, false})
            for (int round = 0; round < 10; ++round)
                ASSERT_EXIT(SignalThenEnd(signal, beforeTheEnd), ::testing::KilledBySignal(signal), "")
                    << strsignal(signal) << (beforeTheEnd ? ", before the end" : ", after the hand-back");
}

// Where the thread that would take the signals cannot be started (a limit of processes, ulimit -u),
// taking them fails with the system's error and leaves them as they were: open in the calling
// thread, with their default actions, so that SIGTERM ends the process as it would have before.
[[noreturn]] void TakeSignalsWhereNoThreadStarts()
{
    try {
        const brimlow::test::ThreadsCannotStart noThreads;
        RemovePartialFilesOnSignals();
        std::fprintf(stderr, "taken without a thread\n");
    } catch (const std::system_error& error) {
        const bool refused = error.code() == std::errc::resource_unavailable_try_again;
        std::fprintf(stderr, "%s\n", refused ? "refused" : error.what());
    }
    StopTakingSignals(); // nothing: none was taken
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    if (sigismember(&blocked, SIGTERM) || sigismember(&blocked, SIGRTMIN))
        std::_Exit(2);
    ::raise(SIGTERM);
    std::_Exit(3);
}

TEST_F(TerminationSignalsTest, NoThreadToTakeThemLeavesTheSignalsAsTheyWere)
{
    EXPECT_EXIT(TakeSignalsWhereNoThreadStarts(), ::testing::KilledBySignal(SIGTERM), "^refused\n$");
}

} // namespace
