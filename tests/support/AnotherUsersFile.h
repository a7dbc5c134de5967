#pragma once

// A file of another user than the test's, as other users of a shared folder leave there.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace brimlow::test {

// The user the files are given to: the system's overflow user ("nobody").
constexpr uid_t kAnotherUser = 65534;

// Gives `file` to the other user, with `mode`; false where this process may not (only the root user
// gives a file away), or runs as that user.
inline bool GiveToAnotherUser(const std::filesystem::path& file, mode_t mode)
{
    return ::geteuid() != kAnotherUser && ::chown(file.c_str(), kAnotherUser, kAnotherUser) == 0 &&
           ::chmod(file.c_str(), mode) == 0;
}

} // namespace brimlow::test
