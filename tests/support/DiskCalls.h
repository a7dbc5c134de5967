#pragma once

// The calls that put a file on the disk (fsync) and that move a file over another (rename, and
// renameat and renameat2 relative to held folders), as the writers of a test executable make them.
// DiskCalls.cpp, linked into the executable, defines them in place of the C library's, exported so
// that they take the C library's place for every caller in the process, the C++ library's file
// functions included, and passes them on to the C library's. A file is recorded by its path as the
// system names it at the call, whatever folder descriptor it was named relative to.

#include <gtest/gtest.h>

#include <filesystem>

namespace brimlow::test {

// Records the calls while it lives; one at a time.
class RecordedDiskCalls {
public:
    // With `failedFlush`, every fsync fails with that errno meanwhile, as a failing disk makes it.
    explicit RecordedDiskCalls(int failedFlush = 0);
    ~RecordedDiskCalls();

    RecordedDiskCalls(const RecordedDiskCalls&) = delete;
    RecordedDiskCalls& operator=(const RecordedDiskCalls&) = delete;

    // Whether a file was moved over `target` (its path as the system names it) and flushed to the
    // disk before, by its path at that moment, whatever its name.
    ::testing::AssertionResult FlushedBeforeMovedOver(const std::filesystem::path& target) const;
};

} // namespace brimlow::test
