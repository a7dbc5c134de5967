#pragma once

// The names of partial files: a file being written beside its target, "TARGET.RANDOM.saving", a
// name of its own so that two writers of one target never share it. The target's name is cut at
// its end where the whole would be longer than its folder takes, so that every target the file
// system takes can be written. The host's writer and the files it watches for a plug-in's writer
// (WatchedPartialFiles) share this form.

#include <cstddef>
#include <dirent.h>
#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace brimlow::host {

// The longest file name the folder takes, in bytes (NAME_MAX where the file system does not say).
size_t MaxFileNameLength(const std::filesystem::path& folder);

// "NAME.RANDOM.saving" beside the destination, NAME the destination's name, cut at its end (never
// inside a UTF-8 character) where the whole would be longer than `nameMax`. A destination whose own
// name is too long keeps it whole: making the file then fails as making the target would.
std::filesystem::path PartialFileName(const std::filesystem::path& destination, std::string_view random,
                                      size_t nameMax);

// Whether `name` is of a partial file that PartialFileName could give for a destination named
// `target` in a folder of `nameMax`, or for any destination when `target` is empty: RANDOM one or
// more ASCII letters or digits. Async-signal-safe.
bool IsPartialFileNameOf(std::string_view name, std::string_view target, size_t nameMax);

// Calls `found(name)` for each entry of the open folder, "." and ".." among them, from its start.
// Only system calls: async-signal-safe, so it runs while another thread is stopped anywhere, a
// lock of the C library held. Entries may be removed during the walk.
template <class Found>
void ForEachFileName(int folder, Found&& found)
{
    if (::lseek(folder, 0, SEEK_SET) != 0)
        return;
    alignas(dirent64) char entries[16384];
    for (ssize_t bytes; (bytes = ::getdents64(folder, entries, sizeof(entries))) > 0;)
        for (ssize_t at = 0; at < bytes;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            found(std::string_view(entry->d_name));
            at += entry->d_reclen;
        }
}

} // namespace brimlow::host
