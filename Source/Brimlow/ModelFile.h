#pragma once

#include <cstdint>
#include <filesystem>

namespace splat {

// The version of a file: its size and modification time (nanoseconds of the system's clock).
// A file that cannot be opened has size -1 and time 0.
struct FileStamp {
    int64_t mSize = -1;
    int64_t mModified = 0;

    bool operator==(const FileStamp&) const = default;
};

// A model file opened once for one load: every read of the load goes through this one handle,
// so a file replaced on disk meanwhile is either read whole from the old version or not at all,
// and its stamp comes from the same handle. Reads may run on several threads at once.
class ModelFile {
public:
    // Opens the file for reading; throws PLYFileReader::LoadModelException "Failed to open the
    // file." when it cannot be opened or is not a regular file.
    explicit ModelFile(const std::filesystem::path& path);
#if !defined(_WIN32)
    // The file at `path` that `descriptor` holds open for reading, read through a descriptor of its
    // own of that open file (the caller keeps its own): the one file that a program opened once,
    // checked and refused as the path's file is.
    ModelFile(const std::filesystem::path& path, int descriptor);
#endif
    ~ModelFile();

    ModelFile(const ModelFile&) = delete;
    ModelFile& operator=(const ModelFile&) = delete;

    // The stamp of the file at `path`, as a ModelFile opened on it would give.
    static FileStamp StampOf(const std::filesystem::path& path);

    const std::filesystem::path& Path() const { return mPath; }
    // The size when the file was opened.
    uint64_t Size() const { return mOpened.mSize < 0 ? 0 : static_cast<uint64_t>(mOpened.mSize); }
    // The stamp when the file was opened, and now; they differ when the file was written to since.
    FileStamp OpenedStamp() const { return mOpened; }
    FileStamp CurrentStamp() const;

    // Copies exactly `size` bytes at `offset` into `destination`; false when the file ends first
    // or the system fails to read.
    bool Read(uint64_t offset, uint8_t* destination, uint64_t size) const;

private:
    // Takes the stamp of the handle opened; throws as the constructors say where it is none, or no
    // regular file's.
    void CheckOpened();

    std::filesystem::path mPath;
    intptr_t mHandle; // a file descriptor, or a HANDLE on Windows
    FileStamp mOpened;
};

} // namespace splat
