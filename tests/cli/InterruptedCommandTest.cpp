// brimlow render stopped by a signal in the middle of a frame range: the partial file of the frame
// it was writing goes, the frames already written stay whole, and the program ends by that signal,
// as a shell expects of a program it interrupts.

#include "PngImage.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Folder {
    std::vector<fs::path> frames;   // written
    std::vector<fs::path> partials; // "*.saving"
};

Folder Look(const fs::path& folder)
{
    Folder found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        (entry.path().extension() == ".saving" ? found.partials : found.frames).push_back(entry.path());
    return found;
}

// Starts the program on the arguments, with the termination signals' default actions, as a shell
// starts a command; its output goes nowhere.
pid_t Start(const std::vector<std::string>& arguments)
{
    const std::string program = std::string(BRIMLOW_FLAVOUR_DIR) + "/bin/brimlow";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, STDOUT_FILENO);
        dup2(nowhere, STDERR_FILENO);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            ::signal(signal, SIG_DFL);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

// Sends the signal while a frame after the first is being written: the program is stopped once a
// partial file shows, and signalled only if the file is still there; it then goes on with the
// signal pending. False when the range ended first.
bool SignalWhileWriting(pid_t child, int signal, const fs::path& folder)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < deadline) {
        const Folder seen = Look(folder);
        if (!seen.frames.empty() && !seen.partials.empty()) {
            kill(child, SIGSTOP);
            int status = 0;
            if (waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status))
                return false;
            const bool writing = !Look(folder).partials.empty();
            if (writing)
                kill(child, signal);
            kill(child, SIGCONT);
            if (writing)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

TEST(InterruptedRender, TheFrameBeingWrittenGoesAndTheProgramEndsByTheSignal)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const brimlow::test::TempFolder folder("brimlow-interrupted");
        // 16-bit frames of this size take long enough to encode that a partial file is seen.
        const pid_t child = Start({"render", std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply", "--size",
                                   "1920x1080", "--depth", "16", "--frames", "0-300", "-o",
                                   (folder / "f_###.png").string()});
        ASSERT_GT(child, 0);
        const bool signalled = SignalWhileWriting(child, signal, folder.Path());
        if (!signalled)
            kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(signalled) << "no frame after the first was caught being written";

        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        const Folder left = Look(folder.Path());
        EXPECT_TRUE(left.partials.empty()) << left.partials.front();
        EXPECT_FALSE(left.frames.empty());
        for (const fs::path& frame : left.frames)
            EXPECT_EQ(brimlow::test::ReadPng(frame).width, 1920u) << frame << " is whole";
    }
}

} // namespace
