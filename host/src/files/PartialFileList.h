#pragma once

// The partial files of this process, for the thread that takes the termination signals: those the
// host's ReplacingFile objects make, listed by their folder's descriptor (which the ReplacingFile
// holds) and their name there, and those a plug-in makes for a target that the host watches
// (WatchedPartialFiles). One lock covers the list, the watches and the making of a listed file, so
// that the taker never misses a file made before it looks.

#include <pthread.h>

#include <string>

namespace brimlow::host {

// Makes a new partial file of this process for the file named `target` in the held folder
// (StandInFiles/PartialFiles.h) and lists it, by the folder's descriptor, which must stay open until
// the file is forgotten. Answers its descriptor, and in `partial` its name there; or -1 with errno set.
int MakeListedPartialFile(int folder, const std::string& target, std::string& partial);

// Takes a file off the list: it was moved over its target, or removed. Allocates nothing.
void ForgetPartialFile(int folder, const std::string& partial) noexcept;

// Removes every listed file and every file a watch's writer made, once `stopWriter` has stopped
// each watch's writer thread for good, so that none makes a file after the look; then keeps the
// lock, so that no ReplacingFile is made after either. For the signal taker, which ends the
// process next: only system calls once the writers are stopped, as they may hold any lock.
void RemovePartialFilesForGood(void (*stopWriter)(pthread_t writer));

} // namespace brimlow::host
