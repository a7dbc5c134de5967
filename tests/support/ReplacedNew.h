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

// While it lives, the next call of operator new on this thread after `granted` more throws
// std::bad_alloc; the calls before and after it are made.
class NextAllocationFails {
public:
    explicit NextAllocationFails(size_t granted = 0);
    ~NextAllocationFails();
    NextAllocationFails(const NextAllocationFails&) = delete;
    NextAllocationFails& operator=(const NextAllocationFails&) = delete;
};

// While it lives, the calls of operator new on this thread for `bytes` or more throw std::bad_alloc,
// as where memory is left for small blocks only, or the next such call alone where `once` says so;
// one at a time.
class AllocationsFailFrom {
public:
    explicit AllocationsFailFrom(size_t bytes, bool once = false);
    ~AllocationsFailFrom();
    AllocationsFailFrom(const AllocationsFailFrom&) = delete;
    AllocationsFailFrom& operator=(const AllocationsFailFrom&) = delete;
};

// While it lives, the calls of operator new on this thread after the first `granted` throw
// std::bad_alloc, as where memory has run out; one at a time.
class AllocationsFailAfter {
public:
    explicit AllocationsFailAfter(size_t granted);
    ~AllocationsFailAfter();
    AllocationsFailAfter(const AllocationsFailAfter&) = delete;
    AllocationsFailAfter& operator=(const AllocationsFailAfter&) = delete;
};

} // namespace brimlow::test
