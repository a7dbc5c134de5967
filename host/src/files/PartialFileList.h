#pragma once

// The partial files of this process, for the thread that takes the termination signals: those the
// host's ReplacingFile objects make, listed by name, and those a plug-in makes for a target that
// the host watches (WatchedPartialFiles). One lock covers the list, the watches and the making of
// a listed file, so that the taker never misses a file made before it looks.

#include <pthread.h>

#include <filesystem>

namespace brimlow::host {

// Makes a new partial file for the destination under a random name of its own (PartialFileNames.h)
// and lists it. Answers its descriptor, or -1 with errno set.
int MakeListedPartialFile(const std::filesystem::path& destination, std::filesystem::path& partial);

// A name of the length that MakeListedPartialFile gives the destination's partial file, for a look at
// whether the system takes it before any work.
std::filesystem::path PartialFileNameLike(const std::filesystem::path& destination);

// Takes a file off the list: it was moved over its target, or removed.
void ForgetPartialFile(const std::filesystem::path& partial);

// Removes every listed file and every file a watch's writer made, once `stopWriter` has stopped
// each watch's writer thread for good, so that none makes a file after the look; then keeps the
// lock, so that no ReplacingFile is made after either. For the signal taker, which ends the
// process next: only system calls once the writers are stopped, as they may hold any lock.
void RemovePartialFilesForGood(void (*stopWriter)(pthread_t writer));

} // namespace brimlow::host
