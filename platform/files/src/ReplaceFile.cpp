#include "StandInFiles/ReplaceFile.h"
#include "StandInFiles/PartialFiles.h"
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
    const std::filesystem::path file = folder.Path() / name;
    if (!folder) {
        PrintLine(std::string(what) + " " + file.string() + " cannot be written: " + folder.Reason());
        return false;
    }
    const std::error_code error = ReplaceFile(folder.Held(), name, bytes);
    if (!error)
        return true;
    // A folder of that name holds nothing; a file that a folder closed to writing keeps cannot go.
    std::string kept;
    if (::unlinkat(folder.Held().Descriptor(), name.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR)
        kept = std::string("; nor can it be removed (") + std::strerror(errno) + "), so it keeps its earlier content";
    PrintLine(std::string(what) + " " + file.string() + " cannot be written: " + error.message() + kept);
    return false;
}

} // namespace standin
