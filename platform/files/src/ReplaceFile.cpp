#include "StandInFiles/ReplaceFile.h"
#include "StandInFiles/PartialFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace standin {

namespace {

std::error_code LastError()
{
    return {errno != 0 ? errno : EIO, std::system_category()};
}

// Writes, flushes to the disk and closes the stream, which it owns.
std::error_code WriteAndClose(std::FILE* stream, std::string_view bytes)
{
    std::error_code error;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() || std::fflush(stream) != 0 ||
        ::fsync(fileno(stream)) != 0)
        error = LastError();
    if (std::fclose(stream) != 0 && !error)
        error = LastError();
    return error;
}

} // namespace

std::error_code ReplaceFile(const std::filesystem::path& file, std::string_view bytes)
{
    std::error_code error;
    const std::filesystem::path folder = file.parent_path();
    // A folder that cannot be made is the reason, rather than the missing folder it leaves.
    if (!folder.empty() && !std::filesystem::create_directories(folder, error) && error)
        return error;
    std::filesystem::path partial;
    const int descriptor = MakePartialFile(file, partial, 0600); // the user's own, as the systems keep them
    if (descriptor < 0)
        return LastError();
    std::FILE* stream = ::fdopen(descriptor, "wb");
    if (stream == nullptr) {
        error = LastError();
        ::close(descriptor);
    } else {
        error = WriteAndClose(stream, bytes);
    }
    if (!error && std::rename(partial.c_str(), file.c_str()) != 0)
        error = LastError();
    if (error)
        ::unlink(partial.c_str());
    return error;
}

bool ReplaceFileOrEmpty(const std::filesystem::path& file, std::string_view bytes, std::string_view what)
{
    const std::error_code error = ReplaceFile(file, bytes);
    if (!error)
        return true;
    // A folder of that name holds nothing; a file that a folder closed to writing keeps cannot go.
    std::string kept;
    if (::unlink(file.c_str()) != 0 && errno != ENOENT && errno != EISDIR)
        kept = std::string("; nor can it be removed (") + std::strerror(errno) + "), so it keeps its earlier content";
    std::fprintf(stderr, "%.*s %s cannot be written: %s%s\n", static_cast<int>(what.size()), what.data(), file.c_str(),
                 error.message().c_str(), kept.c_str());
    return false;
}

} // namespace standin
