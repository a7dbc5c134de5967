#pragma once

// The reads of one file (read(2)) as the code of a test executable makes them: ReadsOfAFile.cpp,
// linked into the executable, defines read in place of the C library's, exported as
// support/DiskCalls.h's calls are, and passes it on. A test counts what a reader read of the file,
// and changes the file at the reader's first read of it: the exact moment after the reader opened it
// and looked at its size, as another process that grows the file while it is read.

#include <cstddef>
#include <functional>
#include <string>

namespace brimlow::test {

// While it lives, counts the bytes read from every descriptor of a file named `name` (the last name
// of the path the system gives the descriptor) and calls `atFirstRead` once, before the first read
// of it; one at a time. Calls that `atFirstRead` makes itself are passed on alone.
class ReadsOfAFile {
public:
    explicit ReadsOfAFile(std::string name, std::function<void()> atFirstRead = {});
    ~ReadsOfAFile();

    ReadsOfAFile(const ReadsOfAFile&) = delete;
    ReadsOfAFile& operator=(const ReadsOfAFile&) = delete;

    // The bytes read of the file so far.
    size_t Bytes() const;
};

} // namespace brimlow::test
