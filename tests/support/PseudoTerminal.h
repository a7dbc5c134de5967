#pragma once

#include <algorithm>
#include <array>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace brimlow::test {

// A pseudo-terminal of the test's own: a character device to write to (Path, the terminal's
// side) that nothing else uses, and what was written to it, read at the other side. Raw, so the
// bytes pass unchanged.
class PseudoTerminal {
public:
    PseudoTerminal()
    {
        termios raw{};
        cfmakeraw(&raw);
        std::array<char, 128> name{};
        if (openpty(&mController, &mTerminal, name.data(), &raw, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        mPath = name.data();
    }
    ~PseudoTerminal()
    {
        close(mTerminal);
        close(mController);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::filesystem::path& Path() const { return mPath; }

    // The next `size` bytes written to the terminal, fewer when none come for a few seconds
    // (a write reaches the other side a moment later).
    std::string Read(size_t size) const
    {
        std::string text;
        std::array<char, 4096> buffer{};
        pollfd ready{mController, POLLIN, 0};
        while (text.size() < size && poll(&ready, 1, 5000) == 1) {
            const ssize_t read = ::read(mController, buffer.data(), std::min(buffer.size(), size - text.size()));
            if (read <= 0)
                break;
            text.append(buffer.data(), static_cast<size_t>(read));
        }
        return text;
    }

private:
    int mController = -1;
    int mTerminal = -1; // kept open, so that what is written stays until it is read
    std::filesystem::path mPath;
};

} // namespace brimlow::test
