#pragma once

// The global operator new and delete, replaced in a test executable that compiles
// tests/support/ReplacedNew.cpp, so that a test can count the allocations a piece of code makes on
// its thread, or make the next one fail as a shortage of memory does. Other threads, and this one
// outside these objects' lives, allocate as usual.

#include <cstddef>

namespace brimlow::test {

// Counts the calls of operator new made on this thread while it lives; one at a time.
class CountedAllocations {
public:
    CountedAllocations();
    ~CountedAllocations();
    CountedAllocations(const CountedAllocations&) = delete;
    CountedAllocations& operator=(const CountedAllocations&) = delete;

    size_t Count() const { return mCount; }

private:
    size_t mCount = 0;
};

// While it lives, the next call of operator new on this thread throws std::bad_alloc; the calls
// after it are made.
class NextAllocationFails {
public:
    NextAllocationFails();
    ~NextAllocationFails();
    NextAllocationFails(const NextAllocationFails&) = delete;
    NextAllocationFails& operator=(const NextAllocationFails&) = delete;
};

// While it lives, the calls of operator new on this thread after the first `granted` throw
// std::bad_alloc, as where memory has run out: `refused` of them (every one by default), the calls
// after those made again; one at a time.
class AllocationsFailAfter {
public:
    static constexpr size_t kEveryOne = static_cast<size_t>(-1);

    explicit AllocationsFailAfter(size_t granted, size_t refused = kEveryOne);
    ~AllocationsFailAfter();
    AllocationsFailAfter(const AllocationsFailAfter&) = delete;
    AllocationsFailAfter& operator=(const AllocationsFailAfter&) = delete;
};

} // namespace brimlow::test
