#pragma once

// Counts how often a file is opened, by this process or any other, while the counter lives: the
// kernel's inotify events of the file. Opens one after the other are told apart (each close comes
// between two opens); two opens at the same moment may count as one.

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace brimlow::test {

class FileOpenCounter {
public:
    explicit FileOpenCounter(const std::filesystem::path& file)
        : mQueue(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // The closes keep two opens in a row from being merged into one event.
        if (mQueue < 0 || inotify_add_watch(mQueue, file.c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE) < 0)
            throw std::runtime_error("cannot watch " + file.string() + ": " + std::strerror(errno));
    }
    ~FileOpenCounter() { ::close(mQueue); }

    FileOpenCounter(const FileOpenCounter&) = delete;
    FileOpenCounter& operator=(const FileOpenCounter&) = delete;

    // The opens seen since the counter was made.
    int Count()
    {
        alignas(inotify_event) std::array<char, 4096> buffer;
        ssize_t bytes = 0;
        while ((bytes = ::read(mQueue, buffer.data(), buffer.size())) > 0)
            for (ssize_t at = 0; at < bytes;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                if ((event->mask & IN_Q_OVERFLOW) != 0)
                    throw std::runtime_error("too many events of the watched file");
                mOpens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return mOpens;
    }

private:
    int mQueue;
    int mOpens = 0;
};

} // namespace brimlow::test
