#pragma once

// A file read where another user may have put something else at its name: opened once, under the
// rule for links (FolderWalk.h), and what was opened checked to be a plain file on its descriptor,
// so that a link swapped in, a named pipe (whose open would wait for a writer) or a device is never
// read. POSIX systems only: on Windows files are opened as given.

#ifndef _WIN32

#include <filesystem>
#include <system_error>

namespace qe {

// Opens for reading the plain file at `path`, walked to under the rule for links, a link at its own
// name included, and opened relative to the folder reached without following a link (one swapped in
// after the walk fails the open) and without waiting. Its descriptor (close-on-exec), the caller's to
// close, into `descriptor`; else the error: EACCES where the rule refuses a link or the file is a
// named pipe, a device or a socket, or has a second name in a folder another user may write (theirs,
// maybe, of a file they may not read), EISDIR for a folder, the system's own otherwise.
std::error_code OpenPlainFile(const std::filesystem::path& path, int& descriptor);

} // namespace qe

#endif
