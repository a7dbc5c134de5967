#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace brimlow::host {

// Makes the signals that end the process by their default action (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE and the others of their kind; not
// the faults the program raises itself, nor the real-time signals) remove the partial files of the
// ReplacingFile objects alive at that moment and those of the watched targets
// (WatchedPartialFiles), then end the process by the same signal, as the default action would: a
// shell sees the program killed by it, files already moved over their targets stay. Where the kernel
// discards the signal instead (the first process of a PID namespace, as a container started without
// an init runs the program, is ended by no signal left to its default action), the process exits
// with 128 + the signal's number, the code a shell gives a process ended by it. A signal the
// process ignores (nohup) stays ignored, and one that has a handler already (a sanitizer's, a
// profiler's) keeps it. The signals are blocked in the calling thread and taken by a thread of their
// own, so a program calls this once, at its start, before it starts threads, and starts no child
// process that expects them unblocked. A write to a closed pipe then fails with EPIPE rather than
// ending the process. SIGKILL cannot be caught: it leaves the partial file.
// SIGRTMIN and SIGRTMIN + 1 are taken for the taker's own messages; the program uses them for
// nothing else. Throws std::system_error when the taker's thread cannot be started (a limit of
// processes, ulimit -u), leaving the signals as they were.
void RemovePartialFilesOnSignals();

// Gives the termination signals back to their default action, for a program that ends: one taken
// before ends the process here, by that signal, once the partial files are removed; one pending
// or sent later ends it by the default action. Called by the thread that ends the process, once
// it has written what it writes, last before it exits; once. Nothing when the signals are not
// taken.
void StopTakingSignals();

// Ends the process by `signal`, one of the termination signals, as one sent to it would: where the
// signals are taken, through the thread that takes them, which removes the partial files first; else
// by its default action. Exits with 128 + the signal's number where the kernel discards it, as
// RemovePartialFilesOnSignals says. For a thread that finds the process must end as a signal would
// end it (a write to a pipe whose reader has gone); not while StopTakingSignals runs.
[[noreturn]] void EndBySignal(int signal);

// While it lives, a termination signal taken by RemovePartialFilesOnSignals also removes the
// partial files that another writer of this process (a plug-in, with a replacing file of its own)
// made for the target: the files beside it of the form "TARGET.PID.SPACE.RANDOM.saving" with this
// process's id and its id's space (StandInFiles/PartialFiles.h) that were not there when the watch
// began. That writer is the thread that makes the watch; it is stopped before the folder is looked
// at, so that it makes no file after. Another process's partial files, and files of any other form,
// stay.
class WatchedPartialFiles {
public:
    explicit WatchedPartialFiles(const std::filesystem::path& target);
    // The same for the partial files of `target` in `folder`, or of any target there when `target`
    // is empty, where the folder may be made after the watch begins: it is walked to by its path when
    // a signal comes, under the rule for links (StandInFiles/FolderWalk.h), so that the watch holds no
    // file descriptor and no link of another user's leads its removals elsewhere.
    static WatchedPartialFiles InFolder(const std::filesystem::path& folder, std::string target);
    ~WatchedPartialFiles();

    WatchedPartialFiles(WatchedPartialFiles&& other) noexcept;
    WatchedPartialFiles(const WatchedPartialFiles&) = delete;
    WatchedPartialFiles& operator=(const WatchedPartialFiles&) = delete;

    struct Watch; // what the signal taker reads: the folder, the name, the files before, the writer

private:
    WatchedPartialFiles() = default;
    // Lists the partial files there now and enters the watch. `opened`: the folder, open, or -1.
    void Begin(const std::filesystem::path& folder, int opened, std::string target);

    std::unique_ptr<Watch> mWatch; // none where no file can be made
};

} // namespace brimlow::host
