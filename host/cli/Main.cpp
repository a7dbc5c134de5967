#include "Command.h"
#include "CommandLine.h"
#include "ProcessLimits.h"

#include "BrimlowHost/TerminationSignals.h"

#include <malloc.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <unistd.h>
#include <vector>

namespace {

// A reader of the standard output that has gone (`brimlow params | head -1`) ends the program as
// it ends other tools: by SIGPIPE, silently. While the termination signals are taken, SIGPIPE is
// blocked in every thread and the write fails with EPIPE instead; the thread that takes them
// removes the partial files and ends the program by it. Where no thread takes them (the signals are
// not taken before a command is named), the write may have failed because the caller blocked the
// signal, or because the kernel discarded it: the program ends by it all the same. Where the caller
// ignores SIGPIPE, the failed write fails the run as any other does.
void EndLikeAPipeWhoseReaderHasGone()
{
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
        return;
    brimlow::host::EndBySignal(SIGPIPE);
}

// The standard output, buffered, keeping the reason of its first failed write: what a command
// printed must reach it, and a full disk or a failing device fails the run instead of passing
// for its answer. The buffer lies on the heap: the main thread's stack may be as small as the
// stack limit the program accepts.
class StandardOutput : public std::streambuf {
public:
    StandardOutput() { setp(mBuffer.data(), mBuffer.data() + mBuffer.size()); }

    // Writes what is buffered; the errno of the first failed write, or 0.
    int Finish()
    {
        sync();
        return mError;
    }

protected:
    int overflow(int c) override
    {
        if (sync() != 0)
            return traits_type::eof();
        if (c != traits_type::eof()) {
            *pptr() = static_cast<char>(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override
    {
        for (const char* next = pbase(); next < pptr() && mError == 0;) {
            const ssize_t written = ::write(STDOUT_FILENO, next, static_cast<size_t>(pptr() - next));
            if (written >= 0) {
                next += written;
            } else if (errno != EINTR) {
                mError = errno;
                if (mError == EPIPE)
                    EndLikeAPipeWhoseReaderHasGone();
            }
        }
        setp(mBuffer.data(), mBuffer.data() + mBuffer.size());
        return mError == 0 ? 0 : -1;
    }

private:
    std::vector<char> mBuffer = std::vector<char>(1 << 16);
    int mError = 0;
};

// The program keeps the memory it frees for its next allocations: by default the C library gives
// large blocks back to the system when they are freed, and a frame's work (the GPU driver's bins,
// the model's uploads) allocates, frees and allocates again, faulting the same memory in page by
// page each time. The program lives for one command, so holding its largest use costs nothing.
void KeepFreedMemory()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest the C library takes on 64-bit systems
    mallopt(M_TRIM_THRESHOLD, -1);      // never give the top of the heap back
}

// A write past the file size limit (ulimit -f) fails with EFBIG, and its writer gives the file up
// (the standard output's too), instead of the process being killed with the file left.
void FailWritesPastTheFileSizeLimit()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

// The exit code once what the command printed is written: a failed write fails the run.
int Finish(StandardOutput& output, int code)
{
    if (const int error = output.Finish(); error != 0) {
        std::cerr << "brimlow: the standard output cannot be written: " << std::strerror(error) << "\n";
        return brimlow::cli::kExitFailure;
    }
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    KeepFreedMemory();
    FailWritesPastTheFileSizeLimit();
    // The program's own; a command's, before its first thread, once the command line names it.
    if (const auto refusal = brimlow::cli::LimitBelow(brimlow::cli::ProgramNeeds())) {
        std::cerr << "brimlow: " << *refusal << "\n";
        return brimlow::cli::kExitFailure;
    }
    StandardOutput output;
    std::ostream out(&output);
    std::cerr.tie(&out); // what was printed comes before a message, as with the usual streams
    if (::isatty(STDOUT_FILENO) != 0)
        out.setf(std::ios::unitbuf); // a user at a terminal sees each line as it comes
    // A command whose outputs are complete leaves here, without tearing down what it used.
    // A signal taken before the end ends the program by it, however the program ends.
    const auto leave = [&output](int code) {
        code = Finish(output, code);
        std::cerr.flush();
        brimlow::host::StopTakingSignals();
        std::_Exit(code);
    };
    const int code = Finish(output, brimlow::cli::RunCommandLine(argc, argv, out, std::cerr, leave));
    std::cerr.tie(nullptr); // the standard error outlives `out`, and flushes what it is tied to at exit
    brimlow::host::StopTakingSignals();
    return code;
}
