#pragma once

#include <StandInFiles/HeldFolder.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace brimlow::host {

// What a write does where a file already has the target's name.
enum class ExistingFile {
    Replaced, // moved over; a device is written in place, a symbolic link where it leads
    Refused,  // the write fails ("TARGET exists already"): any name, a folder or a dangling link too
};

// A file written beside its target ("TARGET.PID.SPACE.RANDOM.saving", StandInFiles/PartialFiles.h:
// a name of this process's own, so that two writers of one target never share it; TARGET cut where
// the whole name would be too long) and moved over the target once it is complete and on the disk,
// so that a failed or killed write never leaves a partial target nor spoils an earlier one.
// The target's path is walked under the rule for links (StandInFiles/FolderWalk.h): a symbolic link,
// at its name or on the way to it, is followed, dangling too, and stays, only where its owner is this
// process's user or root; another user's is refused, naming it and its owner, as is a named pipe or
// a device of another user's at the name. The folder reached is held by a descriptor, and the
// partial file is made (O_EXCL | O_NOFOLLOW), written, flushed and given its mode through its own
// descriptor and moved relative to that folder, so that a link or a folder swapped in meanwhile
// leads the write nowhere else. A replacement of the writing user's own file takes its permission
// bits and nothing more: never a set-user-ID, set-group-ID or sticky bit. One of another user's file
// (in a folder that others may write) gets the mode a new file gets, 0666 less the umask: bits that
// another user chose, such as writing for everyone, would leave the writer's file open to that user.
// A target that is not a plain file (a device such as /dev/stdout, a pipe) is written directly: the
// very file that was looked at. A file left without Commit is removed, and so is one being written
// when the program is interrupted (TerminationSignals.h).
// A file whose existing target is refused takes the target's own name, never where a link there
// leads, and the look and the move into place are one step: of two writers, one wins.
class ReplacingFile {
public:
    // Makes the partial file; throws Error "TARGET: cannot be written: REASON" when it cannot, and
    // "TARGET exists already" when something has the name and `existing` refuses it.
    explicit ReplacingFile(std::filesystem::path target, ExistingFile existing = ExistingFile::Replaced);
    ~ReplacingFile();

    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Appends bytes; false once any write failed (the reason is kept for Commit).
    bool Write(const void* data, size_t size);
    // Gives the file up: throws Error "TARGET: cannot be written: REASON", the reason of a failed
    // write when there was one.
    [[noreturn]] void Fail(std::string_view reason);
    // Flushes the file to the disk and moves it over the target; throws Error
    // "TARGET: cannot be written: REASON" when a write failed or the flush, close or move fails,
    // and "TARGET exists already" when something took the name meanwhile and is refused.
    void Commit();

    const std::filesystem::path& Target() const { return mTarget; }

private:
    [[noreturn]] void Throw(int error) const;
    [[noreturn]] void Throw(std::string_view reason) const;
    void Close();
    void RemovePartial();

    std::filesystem::path mTarget; // as given, for messages
    standin::Place mPlace;         // where the file goes: its folder, held, and its name there
    std::string mPartial;          // the partial file's name there; empty where written in place
    std::FILE* mStream = nullptr;
    ExistingFile mExisting; // what Commit does with a file that has the name
    int mError = 0;         // the first failed write's errno
    bool mCommitted = false;
};

// Writes the bytes as the whole file through a ReplacingFile; throws Error
// "FILE: cannot be written: REASON" when it cannot, or "FILE exists already".
void WriteWholeFile(const std::filesystem::path& file, std::string_view bytes,
                    ExistingFile existing = ExistingFile::Replaced);

// Throws Error "TARGET: cannot be written: REASON" when the partial file of the target (the host's,
// or a plug-in's, whose framework names it alike, StandInFiles/PartialFiles.h)
// could not be made or moved over it: the target is a folder; its folder is missing, removed (a
// deleted working folder), no folder or closed to writing; a symbolic link on the way, or a named
// pipe or a device at its name, is another user's (the rule for links); or the system cannot open
// the target's path or the partial file's ("File name too long": a path of PATH_MAX bytes or more,
// or a name longer than its folder takes), or its symbolic links make a loop. Throws
// "TARGET exists already" when something has the name and `existing` refuses it. Checked before the
// work that writes the target; nothing is made.
void CheckWritable(const std::filesystem::path& target, ExistingFile existing = ExistingFile::Replaced);

} // namespace brimlow::host
