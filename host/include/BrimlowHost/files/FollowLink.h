#pragma once

#include <filesystem>

namespace brimlow::host {

// Where a write of a target goes.
struct LinkedDestination {
    std::filesystem::path file; // the target, or the file its symbolic links lead to
    int error = 0;              // why no file can be written there (errno); `file` is then the target
};

// The file that a write of the target makes or replaces: the target, or where its symbolic link
// leads, followed link by link (a relative link from its own link's folder) whether or not the
// last one names a file that exists yet, as opening the target for writing would. The links stay.
// More links in a row than the system follows (40) are a loop (ELOOP); a link that cannot be read
// answers that error. A path the system cannot look at is its own destination: making a file there
// then fails with the system's reason.
LinkedDestination FollowLink(const std::filesystem::path& target);

} // namespace brimlow::host
