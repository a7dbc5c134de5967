#pragma once

#include "StandInFiles/HeldFolder.h"
#include "StandInFiles/StoreFolder.h"

#include <string>
#include <string_view>
#include <system_error>

// The files in which the operating-system stand-ins keep their state.
namespace standin {

// Writes `bytes` as the whole of the file `name` of the held folder: into a new file beside it (a
// partial file of this process, StandInFiles/PartialFiles.h, made relative to the folder and never
// through a link), flushed to the disk and renamed over `name` once complete, so that a failed or
// interrupted write leaves the file as it was and a reader never finds it half written. Whatever
// `name` holds is replaced, a link there too, never a file it leads to. Every write, the flush and
// the close are checked. Answers the error of the step that failed (the new file is then removed),
// or none. Bytes that are more than a store may hold (kLargestStore, PlainFile.h), which could not be
// read back, are refused before anything is made (StoreSize::TooLargeToWrite).
std::error_code ReplaceFile(const HeldFolder& folder, const std::string& name, std::string_view bytes);

// Writes a store that must not keep what it held before when its new content cannot be stored (a
// clipboard): as ReplaceFile does, and when that fails, removes the file (never a folder of its
// name), so that the store is empty, and says so on standard error in one line:
// "`what` FOLDER/NAME cannot be written: REASON" (the bound's text for bytes past it: "it would be
// larger than the 16 MiB a store may hold"), which adds that the file keeps its earlier content
// where it cannot be removed either (a folder closed to writing). A folder that is not held stores
// nothing, the line giving why it was not reached. Answers whether the content was stored. Called
// with the store's lock held (StoreLock.h), so that what it removes is what the store held when
// this process took it, never what another process stored since.
bool ReplaceFileOrEmpty(const StoreFolder& folder, const std::string& name, std::string_view bytes,
                        std::string_view what);

// Empties the store whose new content cannot be stored for `reason`, as ReplaceFileOrEmpty does when
// its write fails: removes its file and says so in the same line, as far as a line can be made.
// Throws nothing, so that a caller that cannot pass a shortage of memory on (a close called as its
// caller's scope ends) may say that it had too little memory to make the content. Answers false: the
// content was not stored. Called with the store's lock held.
bool EmptyStoreFile(const StoreFolder& folder, const std::string& name, std::string_view what,
                    std::string_view reason) noexcept;

} // namespace standin
