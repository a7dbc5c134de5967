#include "Command.h"
#include "CommandLine.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <unistd.h>

namespace {

// The standard output, buffered, keeping the reason of its first failed write: what a command
// printed must reach it, and a full disk or a failing device fails the run instead of passing
// for its answer.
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
            if (written >= 0)
                next += written;
            else if (errno != EINTR)
                mError = errno;
        }
        setp(mBuffer.data(), mBuffer.data() + mBuffer.size());
        return mError == 0 ? 0 : -1;
    }

private:
    std::array<char, 1 << 16> mBuffer{};
    int mError = 0;
};

} // namespace

int main(int argc, char** argv)
{
    StandardOutput output;
    std::ostream out(&output);
    std::cerr.tie(&out); // what was printed comes before a message, as with the usual streams
    if (::isatty(STDOUT_FILENO) != 0)
        out.setf(std::ios::unitbuf); // a user at a terminal sees each line as it comes
    const int code = brimlow::cli::RunCommandLine(argc, argv, out, std::cerr);
    if (const int error = output.Finish(); error != 0) {
        std::cerr << "brimlow: the standard output cannot be written: " << std::strerror(error) << "\n";
        return brimlow::cli::kExitFailure;
    }
    return code;
}
