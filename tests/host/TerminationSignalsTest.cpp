// SIGINT, SIGTERM and SIGHUP taken by a thread of their own: the partial files of the moment go,
// the host's and those a plug-in makes for a watched target, and the process ends by the signal,
// whenever it comes before the end.

#include "BrimlowHost/files/ReplacingFile.h"
#include "BrimlowHost/TerminationSignals.h"

#include "support/TempFolder.h"
#include "support/ThreadsCannotStart.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using brimlow::host::RemovePartialFilesOnSignals;
using brimlow::host::ReplacingFile;
using brimlow::host::StopTakingSignals;
using brimlow::host::WatchedPartialFiles;
namespace fs = std::filesystem;

class TerminationSignalsTest : public ::testing::Test {
protected:
    brimlow::test::TempFolder mFolder{"brimlow-signals"};
};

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
        EXPECT_EXIT(WriteUntilTerminated(mFolder / "a.txt", std::chrono::microseconds(300 * round)),
                    ::testing::KilledBySignal(SIGTERM), "")
            << "round " << round;
        ASSERT_EQ(mFolder.Names(), std::vector<std::string>{}) << "round " << round;
    }
}

// A writer of its own, as a plug-in's, on the thread that watches the target: partial files of the
// target made without end, each written, closed and moved over it, while SIGTERM comes.
[[noreturn]] void WriteWatchedUntilTerminated(const fs::path& target, std::chrono::microseconds delay)
{
    RemovePartialFilesOnSignals();
    const WatchedPartialFiles watched(target);
    TerminateAfter(delay);
    for (unsigned count = 0;; ++count) {
        const std::string partial = fmt::format("{}.{:08x}.saving", target.string(), count);
        std::FILE* file = std::fopen(partial.c_str(), "wb");
        std::fputs("x", file);
        std::fclose(file);
        std::rename(partial.c_str(), target.c_str());
    }
}

// The files the watching thread made go, wherever the signal finds it (the thread is stopped
// before the folder is looked at); a partial file of the target that was there before the watch
// stays, as do another target's.
TEST_F(TerminationSignalsTest, AWatchedWritersPartialFilesGoAndOthersStay)
{
    mFolder.Write("a.txt.before.saving", "begun by another writer before the watch");
    mFolder.Write("b.txt.0000abcd.saving", "another target's");
    for (int round = 1; round <= 20; ++round) {
        EXPECT_EXIT(WriteWatchedUntilTerminated(mFolder / "a.txt", std::chrono::microseconds(300 * round)),
                    ::testing::KilledBySignal(SIGTERM), "")
            << "round " << round;
        std::vector<std::string> left = mFolder.Names();
        std::erase(left, "a.txt");
        ASSERT_EQ(left, (std::vector<std::string>{"a.txt.before.saving", "b.txt.0000abcd.saving"}))
            << "round " << round;
    }
}

// A writer's own folder, which it may make after the watch begins, watched for the partial files of
// one target or of any: those the watching thread made there go when the signal comes; a file of
// that folder that is no partial file of the target stays.
[[noreturn]] void MakeInWatchedFolderThenTerminate(const fs::path& folder, const std::string& target,
                                                   const std::vector<std::string>& made)
{
    RemovePartialFilesOnSignals();
    const WatchedPartialFiles watched = WatchedPartialFiles::InFolder(folder, target);
    fs::create_directories(folder);
    for (const std::string& name : made)
        std::fclose(std::fopen((folder / name).c_str(), "wb"));
    ::kill(::getpid(), SIGTERM);
    for (;;)
        ::pause();
}

TEST_F(TerminationSignalsTest, AWatchedFolderMadeAfterTheWatchLosesTheWritersPartialFiles)
{
    const struct {
        std::string target;
        std::vector<std::string> made;
        std::vector<std::string> left;
    } cases[] = {
        {"Clipboard",
         {"Clipboard", "Clipboard.AbC123.saving", "Other.AbC123.saving"},
         {"Clipboard", "Other.AbC123.saving"}},
        {"", {"a.json", "a.json.AbC123.saving", "b.json.0000abcd.saving", ".saving", "c.json.sav"}, {".saving", "a.json", "c.json.sav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const fs::path folder = mFolder / "made" / "later";
        EXPECT_EXIT(MakeInWatchedFolderThenTerminate(folder, c.target, c.made), ::testing::KilledBySignal(SIGTERM), "");
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
        fs::remove_all(mFolder / "made");
    }
}

// The program's end: the signal sent just before, or at the same time, or after the signals are
// handed back, still ends the process by it.
[[noreturn]] void SignalThenEnd(int signal, bool beforeTheEnd)
{
    RemovePartialFilesOnSignals();
    if (beforeTheEnd)
        ::kill(::getpid(), signal);
    StopTakingSignals();
    if (!beforeTheEnd)
        ::kill(::getpid(), signal);
    std::_Exit(0);
}

TEST_F(TerminationSignalsTest, ASignalBeforeTheEndEndsTheProcessByIt)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        for (const bool beforeTheEnd : {true, false})
            for (int round = 0; round < 10; ++round)
                EXPECT_EXIT(SignalThenEnd(signal, beforeTheEnd), ::testing::KilledBySignal(signal), "")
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
