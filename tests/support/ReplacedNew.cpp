// The replaced global operator new and delete of ReplacedNew.h: every form, those that take an
// alignment too, so that a block is always freed by the allocator that gave it (the sanitizers
// check the pairs) and every allocation can be counted and refused.
#include "support/ReplacedNew.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

namespace brimlow::test {

namespace {

thread_local size_t* tCounter = nullptr;
thread_local bool tFailNext = false;
thread_local size_t tGrantedBeforeNext = 0; // the calls made before the next one fails
thread_local size_t tGranted = std::numeric_limits<size_t>::max(); // the calls left before some fail
thread_local size_t tRefused = 0; // how many of the calls after those granted fail
thread_local size_t tLargest = std::numeric_limits<size_t>::max(); // the size from which calls fail
thread_local bool tLargeOnce = false;                               // the next of that size alone

// Counts the call, and throws std::bad_alloc where it is one to fail.
void Refuse(std::size_t size)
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
    if (tGranted == std::numeric_limits<size_t>::max())
        return;
    if (tGranted > 0) {
        --tGranted;
    } else if (tRefused > 0) {
        if (tRefused != AllocationsFailAfter::kEveryOne)
            --tRefused;
        throw std::bad_alloc();
    }
}

// A block from `allocate` (null when the system has none), asking the new handler for room as the
// library's operator new does.
template <class Allocator>
void* AllocateWith(std::size_t size, Allocator allocate)
{
    Refuse(size);
    for (;;) {
        if (void* block = allocate())
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* Allocate(std::size_t size)
{
    return AllocateWith(size, [size] { return std::malloc(size != 0 ? size : 1); });
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    const size_t bytes = std::max<size_t>(static_cast<size_t>(alignment), sizeof(void*));
    return AllocateWith(size, [size, bytes]() -> void* {
        void* block = nullptr;
        return ::posix_memalign(&block, bytes, size != 0 ? size : 1) == 0 ? block : nullptr;
    });
}

template <class Allocation>
void* OrNull(Allocation allocation) noexcept
{
    try {
        return allocation();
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

AllocationsFailAfter::AllocationsFailAfter(size_t granted, size_t refused)
{
    tGranted = granted;
    tRefused = refused;
}

AllocationsFailAfter::~AllocationsFailAfter()
{
    tGranted = std::numeric_limits<size_t>::max();
    tRefused = 0;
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
    return brimlow::test::OrNull([size] { return brimlow::test::Allocate(size); });
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return brimlow::test::OrNull([size] { return brimlow::test::Allocate(size); });
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return brimlow::test::AllocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return brimlow::test::AllocateAligned(size, alignment);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return brimlow::test::OrNull([=] { return brimlow::test::AllocateAligned(size, alignment); });
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return brimlow::test::OrNull([=] { return brimlow::test::AllocateAligned(size, alignment); });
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

void operator delete(void* block, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}
