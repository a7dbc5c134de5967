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
thread_local size_t tGranted = std::numeric_limits<size_t>::max(); // the calls left before every one fails

void* Allocate(std::size_t size)
{
    if (tCounter != nullptr)
        ++*tCounter;
    if (tFailNext) {
        tFailNext = false;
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

NextAllocationFails::NextAllocationFails()
{
    tFailNext = true;
}

NextAllocationFails::~NextAllocationFails()
{
    tFailNext = false;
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
