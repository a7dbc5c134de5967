#pragma once

#include "PluginBase/Misc/FolderWalk.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace qe {

// A file the plug-in writes beside its target, under a name of its own, and renames over the
// target once it is complete, closed and on the disk, so that a failed write, a full disk, a killed
// host or a power cut never leaves a partial target nor spoils an earlier file. The writer writes
// through the object, checks every write and the close, then calls Commit. A file left without a
// successful Commit is removed when the object goes.
// A symbolic link is followed, link by link, to the file it names, which is made where it does not
// exist yet, and the link stays; a target that is not a plain file (a device, a pipe) is written in
// place. On POSIX systems the path is walked under the rule for links (FolderWalk.h): a link, at the
// target's name or on the way to it, is followed only where its owner is the user running the
// process or root, and a pipe or a device is written in place only where it is theirs; otherwise
// the open fails as the system fails a link its own rule refuses (EACCES). The folder reached is held,
// and the partial file is made (never through a link at its name), written, flushed, given its mode
// and renamed relative to it and through its own descriptor, never by a path, so that a link or a
// folder swapped in meanwhile leads nothing elsewhere. A replacement of the writing user's own file
// takes its permission bits and nothing more: never a set-user-ID, set-group-ID or sticky bit. One
// of another user's file (in a folder that others may write) gets the mode a new file gets, 0666
// less the umask: bits that another user chose, such as writing for everyone, would leave the
// writer's file open to that user.
// Used on one thread.
class ReplacingFile {
public:
    // How the bytes written are stored.
    enum class Mode {
        Binary, // as they are
        Text,   // as the C runtime's text mode on Windows stores them: each line feed after a carriage return
    };

    // Makes the partial file (or opens the device written in place); GetOpenError says whether it could.
    explicit ReplacingFile(const std::filesystem::path& target, Mode mode = Mode::Binary);
    // Never throws.
    ~ReplacingFile();

    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Why the file could not be opened for writing; empty where it is open.
    std::error_code GetOpenError() const { return mOpenError; }
    // Appends the bytes; the error of the first write that failed, which the later calls answer too.
    std::error_code Write(const void* data, size_t size);
    // Puts what was written on the disk, gives the file the target's permission bits and closes it;
    // the error of the flush or of the close (or of a write before), empty when both succeeded.
    std::error_code Close();
    // Closes the file as Close, where it is still open, and renames it over the target; the error
    // of the close or of the rename, empty when both succeeded.
    std::error_code Commit();

private:
    void Open(const std::filesystem::path& target);
    std::error_code WriteAll(const char* data, size_t size);
    // Closes the open file; where it is `complete`, puts it on the disk and gives it the target's
    // permission bits first. The first error.
    std::error_code CloseFile(bool complete);

    Mode mMode;
    std::error_code mOpenError;
    std::error_code mError; // of the first write, or of the close
    bool mInPlace = false;
    bool mClosed = false;
    bool mCommitted = false;
    bool mReplaces = false;    // a plain file of this user's has the target's name, whose permission bits the file takes
    uint32_t mPermissions = 0; // those bits
#ifdef _WIN32
    void* mFile = nullptr;              // HANDLE; null while none is open
    std::filesystem::path mDestination; // the target, its symbolic links followed
    std::filesystem::path mPartial;     // empty where none was made
#else
    int mFile = -1;
    HeldFolder mFolder;   // where the file goes, reached under the rule for links
    std::string mName;    // the file's name there
    std::string mPartial; // the partial file's name there; empty where none was made
#endif
};

} // namespace qe
