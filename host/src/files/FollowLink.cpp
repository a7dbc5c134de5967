#include "FollowLink.h"

namespace brimlow::host {

std::filesystem::path FollowLink(const std::filesystem::path& target)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(target, error))
        return target;
    std::filesystem::path followed = std::filesystem::canonical(target, error);
    return error ? target : followed;
}

} // namespace brimlow::host
