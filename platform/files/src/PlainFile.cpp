/*
 * Opens a file for reading when the walk reaches it and it proves to be a plain file, and reads an
 * open descriptor whole within the bound kLargestStore. OpenPlainFile walks to the folder, opens
 * the last name there and judges the opened descriptor, so that what was checked is what the
 * caller gets. ReadStoreAndClose takes over a descriptor, checks its size and then reads to the
 * end. A failed open gives -1 and errno, with a text in `refusal` where a rule refused it; the
 * size check and the read give error codes.
 */
#include "StandInFiles/PlainFile.h"

#include "StandInFiles/HeldFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace standin {

namespace {

// The rule's refusal, naming what it refused from where the walk began.
std::string Refusal(WalkStop& stop, const std::filesystem::path& shownFrom)
{
    // A relative place is shown below `shownFrom`: "b" under "/a" becomes "/a/b". An absolute one
    // stays as it is.
    if (stop.at[0] != '/' && !shownFrom.empty()) {
        const std::string at = (shownFrom / stop.at).string();
        // Cut to the array, with its last byte left for the terminator.
        const size_t length = std::min(at.size(), sizeof(stop.at) - 1);
        std::memcpy(stop.at, at.data(), length);
        stop.at[length] = '\0';
    }
    return StopReason(stop);
}

// The bound's texts.
class StoreSizeCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "store size"; }
    std::string message(int size) const override
    {
        const std::string bound = std::to_string(kLargestStore >> 20) + " MiB a store may hold";
        return static_cast<StoreSize>(size) == StoreSize::TooLargeToRead ? "it is larger than the " + bound
                                                                          : "it would be larger than the " + bound;
    }
};

// Closes a descriptor when it goes, however its scope is left.
struct ClosedAtEnd {
    int descriptor;
    ~ClosedAtEnd() { ::close(descriptor); }
};

} // namespace

int OpenPlainFile(int from, const std::filesystem::path& path, std::string& refusal,
                  const std::filesystem::path& shownFrom)
{
    refusal.clear();
    WalkStop stop;
    char name[NAME_MAX + 1];
    const int folder = WalkToPlaceFrom(from, path.c_str(), name, stop);
    if (folder < 0) {
        if (stop.Refused())
            refusal = Refusal(stop, shownFrom);
        // Set after the text is made, since making it may change errno.
        errno = stop.Refused() ? EACCES : stop.error;
        return -1;
    }
    // O_NOFOLLOW fails on a link put at the name after the walk; O_NONBLOCK keeps a pipe without a
    // writer from holding up the open.
    const int file = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int error = errno;
    if (file < 0) {
        ::close(folder);
        errno = error;
        return -1;
    }
    struct stat status {};
    const bool found = ::fstat(file, &status) == 0;
    const int statError = errno;
    // Asked while `folder` is still open, as the answer needs both the folder and the file.
    const bool othersNames = found && HasNamesOthersMayHaveMade(folder, status);
    ::close(folder);
    if (found && S_ISREG(status.st_mode) && !othersNames)
        return file;
    ::close(file);
    if (!found) {
        errno = statError;
        return -1;
    }
    if (S_ISDIR(status.st_mode)) { // swapped in after the walk
        errno = EISDIR;
        return -1;
    }
    refusal = S_ISREG(status.st_mode) ? OtherNamesRefusal() : "not a regular file";
    errno = EACCES;
    return -1;
}

std::error_code make_error_code(StoreSize size)
{
    // Error codes point to their category and compare it by address, so there must be one object
    // that outlives them.
    static const StoreSizeCategory category;
    return {static_cast<int>(size), category};
}

std::error_code CheckStoreSize(int descriptor, size_t& size)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return {errno, std::system_category()};
    if (status.st_size < 0 || static_cast<uintmax_t>(status.st_size) > kLargestStore)
        return StoreSize::TooLargeToRead;
    size = static_cast<size_t>(status.st_size);
    return {};
}

std::error_code ReadStoreAndClose(int descriptor, std::string& bytes)
{
    // The descriptor is owned from here on: it is closed on errors too, and when growing the text
    // throws.
    const ClosedAtEnd closing{descriptor};
    size_t size = 0;
    if (const std::error_code refused = CheckStoreSize(descriptor, size))
        return refused;
    // The size found is a first check and a hint for memory; the loop below relies on the end of
    // the file instead.
    bytes.reserve(bytes.size() + size);
    // Read through a buffer of its own, so that the text grows by what the file holds alone, not by
    // a zeroed chunk at every read; never more than one byte past the bound.
    char chunk[16384];
    for (size_t read = 0;;) {
        // `read` is at most kLargestStore here, so at least one byte is asked for and a count of 0
        // can mean nothing but the end. With exactly kLargestStore bytes read, one more is asked
        // for: getting it proves the file too large.
        const ssize_t count = ::read(descriptor, chunk, std::min(sizeof(chunk), kLargestStore + 1 - read));
        if (count > 0) {
            bytes.append(chunk, static_cast<size_t>(count));
            read += static_cast<size_t>(count);
            if (read > kLargestStore)
                return StoreSize::TooLargeToRead; // grown while it was read
        } else if (count == 0) {
            return {};
        } else if (errno != EINTR) {
            return {errno, std::system_category()};
        }
    }
}

int OpenPlainFile(const StoreFolder& folder, const std::string& name, std::string& refusal)
{
    // A folder that is not held reads as a missing file: ENOENT, and no refusal.
    if (!folder) {
        refusal.clear();
        errno = ENOENT;
        return -1;
    }
    return OpenPlainFile(folder.Held().Descriptor(), name, refusal, folder.Path());
}

} // namespace standin
