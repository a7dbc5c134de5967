// The replaced global operator new and delete of ReplacedNew.h: every form that takes no alignment,
// so that a block is always freed by the allocator that gave it (the sanitizers check the pairs);
// the aligned forms stay the library's own.
#include "support/ReplacedNew.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace brimlow::test {

namespace {

thread_local size_t* tCounter = nullptr;
thread_local bool tFailNext = false;
thread_local size_t tGrantedBeforeNext = 0; // the calls made before the next one fails
thread_local size_t tGranted = std::numeric_limits<size_t>::max(); // the calls left before every one fails
thread_local size_t tLargest = std::numeric_limits<size_t>::max();  // the size from which calls fail
thread_local bool tLargeOnce = false;                                // the next of that size alone

void* Allocate(std::size_t size)
{
    if (tCounter != nullptr)
        ++*tCounter;
    if (tFailNext && tGrantedBeforeNext-- == 0) {
        tFailNext = false;
        throw std::bad_alloc();
    }
    if (size >= tLargest) {
        if (tLargeOnce)
            tLargest = std::numeric_limits<size_t>::max();
        throw std::bad_alloc();
    }
    if (tGranted != std::numeric_limits<size_t>::max() && tGranted-- == 0) {
        tGranted = 0;
        throw std::bad_alloc();
    }
    for (;;) {
        if (void* block = std::malloc(size != 0 ? size : 1))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* AllocateOrNull(std::size_t size) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

CountedAllocations::CountedAllocations()
{
    tCounter = &mCount;
}

CountedAllocations::~CountedAllocations()
{
    tCounter = nullptr;
}

NextAllocationFails::NextAllocationFails(size_t granted)
{
    tFailNext = true;
    tGrantedBeforeNext = granted;
}

NextAllocationFails::~NextAllocationFails()
{
    tFailNext = false;
}

AllocationsFailFrom::AllocationsFailFrom(size_t bytes, bool once)
{
    tLargest = bytes;
    tLargeOnce = once;
}

AllocationsFailFrom::~AllocationsFailFrom()
{
    tLargest = std::numeric_limits<size_t>::max();
}

AllocationsFailAfter::AllocationsFailAfter(size_t granted)
{
    tGranted = granted;
}

AllocationsFailAfter::~AllocationsFailAfter()
{
    tGranted = std::numeric_limits<size_t>::max();
}

} // namespace brimlow::test

void* operator new(std::size_t size)
{
    return brimlow::test::Allocate(size);
}

void* operator new[](std::size_t size)
{
    return brimlow::test::Allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return brimlow::test::AllocateOrNull(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return brimlow::test::AllocateOrNull(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
