#include "PluginBase/Misc/PlainFile.h"

#ifndef _WIN32

#include "PluginBase/Misc/FolderWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace qe {

namespace {

std::error_code Error(int error)
{
    return {error, std::generic_category()};
}

// The error that refuses an opened file of this status; none for a plain file.
std::error_code NotPlain(const struct stat& status)
{
    if (S_ISREG(status.st_mode))
        return {};
    return Error(S_ISDIR(status.st_mode) ? EISDIR : EACCES);
}

} // namespace

std::error_code OpenPlainFile(const std::filesystem::path& path, int& descriptor)
{
    descriptor = -1;
    HeldFolder folder;
    std::string name;
    if (const std::error_code error = WalkToPlace(path, folder, name))
        return error;
    // Not blocking: a named pipe without a writer would hold the open until one comes.
    const int file = ::openat(folder.GetDescriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return Error(errno == ELOOP ? EACCES : errno); // a link put at the name since the walk
    struct stat status {};
    // A second name in a folder another user may write may be theirs, of a file of this user's that
    // they may not read.
    const std::error_code error = ::fstat(file, &status) != 0                             ? Error(errno)
                                  : HasNamesOthersMayHaveMade(folder.GetDescriptor(), status) ? Error(EACCES)
                                                                                               : NotPlain(status);
    if (error) {
        ::close(file);
        return error;
    }
    descriptor = file;
    return {};
}

} // namespace qe

#endif
