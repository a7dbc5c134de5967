#pragma once

#include <filesystem>
#include <system_error>

namespace qe {

// A file the plug-in writes beside its target, under a name of its own, and renames over the
// target once it is complete, closed and on the disk, so that a failed write, a full disk, a killed
// host or a power cut never leaves a partial target nor spoils an earlier file. The writer opens
// GetPath() in the mode it needs, checks every write and the close, then calls Commit. A file left
// without a successful Commit is removed when the object goes. The target keeps its permissions; a
// symbolic link is followed, link by link, to the file it names, which is made where it does not
// exist yet, and the link stays; a target that is not a plain file (a device, a pipe) is written in
// place, and so is one whose links make a loop, whose open then fails.
// Used on one thread.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::filesystem::path& target);
    // Never throws.
    ~ReplacingFile();

    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Where to write: "TARGET.PPPPPPPP.SSSSSSSSSSSSSSSS.RRRRRRRR.saving" in the target's folder, the
    // process's id, the mark of the space in which that id is its own and a random number in
    // hexadecimal.
    const std::filesystem::path& GetPath() const { return mPartial; }
    // Flushes the closed file to the disk and renames it over the target; the error of the flush or
    // of the rename, empty when both succeeded.
    std::error_code Commit();

private:
    std::filesystem::path mTarget; // with its symbolic links followed
    std::filesystem::path mPartial;
    bool mInPlace = false;
    bool mCommitted = false;
};

} // namespace qe
