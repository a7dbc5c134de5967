// The progress line on a terminal.
#include "Progress.h"

#include "support/ThreadsCannotStart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <unistd.h>

namespace {

using brimlow::cli::Progress;

// The standard error on a terminal while it lives, and what the terminal was given.
class StandardErrorOnTerminal {
public:
    StandardErrorOnTerminal()
    {
        EXPECT_EQ(openpty(&mTerminal, &mDevice, nullptr, nullptr, nullptr), 0);
        std::fflush(stderr);
        mSaved = ::dup(STDERR_FILENO);
        ::dup2(mDevice, STDERR_FILENO);
    }
    ~StandardErrorOnTerminal()
    {
        Restore();
        ::close(mTerminal);
    }

    // What was written to the terminal, once the standard error is back where it was.
    std::string Written()
    {
        Restore();
        std::string written;
        ::fcntl(mTerminal, F_SETFL, O_NONBLOCK);
        std::array<char, 4096> buffer{};
        for (ssize_t read; (read = ::read(mTerminal, buffer.data(), buffer.size())) > 0;)
            written.append(buffer.data(), static_cast<size_t>(read));
        return written;
    }

private:
    void Restore()
    {
        if (mSaved < 0)
            return;
        std::fflush(stderr);
        ::dup2(mSaved, STDERR_FILENO);
        ::close(mSaved);
        ::close(mDevice);
        mSaved = -1;
    }

    int mTerminal = -1;
    int mDevice = -1;
    int mSaved = -1;
};

// Where no thread can start (a limit of processes, ulimit -u), the line goes without the ticker
// that redraws it: it is drawn as the task's state changes and left with its time at the end, and
// the task goes on.
TEST(Progress, GoesOnWithoutItsTickerWhereNoThreadCanStart)
{
    StandardErrorOnTerminal terminal;
    Progress::Enable(true);
    {
        const brimlow::test::ThreadsCannotStart noThreads;
        Progress progress("Rendering");
        progress.Show("frame 1");
    }
    Progress::Enable(false);
    const std::string written = terminal.Written();
    EXPECT_THAT(written, ::testing::StartsWith("\rRendering, 0."));
    EXPECT_THAT(written, ::testing::HasSubstr("\rRendering: frame 1, 0."));
    EXPECT_THAT(written, ::testing::EndsWith(" s\033[K\r\n"));
}

} // namespace
