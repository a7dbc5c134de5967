#pragma once

#include <filesystem>

namespace brimlow::host {

// The file that a write of the target replaces: the target, or the file its symbolic link names
// (the link stays). A link that cannot be resolved is the target itself.
std::filesystem::path FollowLink(const std::filesystem::path& target);

} // namespace brimlow::host
