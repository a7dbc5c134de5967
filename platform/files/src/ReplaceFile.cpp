#include "StandInFiles/ReplaceFile.h"
#include "StandInFiles/PartialFiles.h"
#include "StandInFiles/PlainFile.h"
#include "StandInFiles/PrintedLines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace standin {

namespace {

std::error_code LastError()
{
    return {errno != 0 ? errno : EIO, std::system_category()};
}

// Writes the bytes, flushes them to the disk and closes the file, which it owns.
std::error_code WriteAndClose(int file, std::string_view bytes)
{
    std::FILE* stream = ::fdopen(file, "wb");
    if (stream == nullptr) {
        const std::error_code error = LastError();
        ::close(file);
        return error;
    }
    std::error_code error;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() || std::fflush(stream) != 0 ||
        ::fsync(file) != 0)
        error = LastError();
    if (std::fclose(stream) != 0 && !error)
        error = LastError();
    return error;
}

} // namespace

std::error_code ReplaceFile(const HeldFolder& folder, const std::string& name, std::string_view bytes)
{
    if (bytes.size() > kLargestStore)
        return StoreSize::TooLargeToWrite; // it could not be read back
    std::string partial;
    // The user's own, as the systems keep them.
    const int file = MakePartialFileIn(folder.Descriptor(), name, partial, 0600);
    if (file < 0)
        return LastError();
    std::error_code error = WriteAndClose(file, bytes);
    if (!error && ::renameat(folder.Descriptor(), partial.c_str(), folder.Descriptor(), name.c_str()) != 0)
        error = LastError();
    if (error)
        ::unlinkat(folder.Descriptor(), partial.c_str(), 0);
    return error;
}

bool ReplaceFileOrEmpty(const StoreFolder& folder, const std::string& name, std::string_view bytes,
                        std::string_view what)
{
    if (!folder)
        return EmptyStoreFile(folder, name, what, folder.Reason());
    const std::error_code error = ReplaceFile(folder.Held(), name, bytes);
    return !error || EmptyStoreFile(folder, name, what, error.message());
}

bool EmptyStoreFile(const StoreFolder& folder, const std::string& name, std::string_view what,
                    std::string_view reason) noexcept
{
    // A folder of that name holds nothing; a file that a folder closed to writing keeps cannot go.
    int kept = 0;
    if (folder && ::unlinkat(folder.Held().Descriptor(), name.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR)
        kept = errno;
    try {
        std::string line = std::string(what) + " " + (folder.Path() / name).string() + " cannot be written: ";
        line += reason;
        if (kept != 0)
            line += std::string("; nor can it be removed (") + std::strerror(kept) + "), so it keeps its earlier content";
        PrintLine(line);
    } catch (...) { // no line can be made for want of memory
    }
    return false;
}

} // namespace standin
