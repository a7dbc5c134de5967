#include "BrimlowHost/files/FollowLink.h"

#include <cerrno>
#include <sys/stat.h>

namespace brimlow::host {

namespace {

// The most symbolic links the system follows in a row (Linux's MAXSYMLINKS).
constexpr int kMostLinks = 40;

} // namespace

LinkedDestination FollowLink(const std::filesystem::path& target)
{
    std::filesystem::path file = target;
    for (int links = 0;; ++links) {
        struct stat status {};
        if (::lstat(file.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return {std::move(file)};
        if (links == kMostLinks)
            return {target, ELOOP};
        std::error_code error;
        const std::filesystem::path linked = std::filesystem::read_symlink(file, error);
        if (error)
            return {target, error.value()};
        // Never made normal: a ".." after a linked folder leads where the system leads it.
        file = file.parent_path() / linked; // an absolute link replaces the folder
    }
}

} // namespace brimlow::host
