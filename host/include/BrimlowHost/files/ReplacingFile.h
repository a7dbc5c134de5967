#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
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
// so that a failed or killed write never leaves a partial target nor spoils an earlier one. The
// target keeps its permissions; a symbolic link is followed, dangling too, and stays (FollowLink.h).
// A target that is not a plain file (a device such as /dev/stdout, a pipe) is written directly. A
// file left without Commit is removed, and so is one being written when the program is interrupted
// (TerminationSignals.h).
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

    std::filesystem::path mTarget;      // as given, for messages
    std::filesystem::path mDestination; // the target, its symbolic links followed where it is replaced
    std::filesystem::path mPartial;
    std::FILE* mStream = nullptr;
    ExistingFile mExisting; // what Commit does with a file that has the destination's name
    bool mDirect = false;   // the target is not a plain file: written in place, never moved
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
// deleted working folder), no folder or closed to writing; or the system cannot open the target's
// path or the partial file's ("File name too long": a path of PATH_MAX bytes or more, or a name
// longer than its folder takes), or its symbolic links make a loop. Throws "TARGET exists already"
// when something has the name and `existing` refuses it. Checked before the work that writes the
// target; nothing is made.
void CheckWritable(const std::filesystem::path& target, ExistingFile existing = ExistingFile::Replaced);

} // namespace brimlow::host
