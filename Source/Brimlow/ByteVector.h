#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace splat {

// Blocks for model data. Blocks of several megabytes are aligned and backed by large pages
// where the system offers them: a model of hundreds of megabytes then costs a few hundred page
// faults instead of tens of thousands, which is most of the time of a first pass over it.
// Large blocks freed are kept (up to 1 GiB, pages reclaimable by the system) for the next
// allocation that fits them, so a model loaded after another does not fault its pages afresh.
// FreeLarge takes the size given to AllocateLarge.
void* AllocateLarge(size_t bytes);
void FreeLarge(void* block, size_t bytes) noexcept;

// An allocator for model data: large blocks as above, and resize() leaves new elements
// uninitialised, so that streams written in full afterwards skip a pass of zeroing.
template <class T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLarge(count * sizeof(T)));
    }
    void deallocate(T* block, size_t count) noexcept { FreeLarge(block, count * sizeof(T)); }

    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

// Bytes of a model: resize(n) and ByteVector(n) leave new bytes uninitialised;
// ByteVector(n, 0) and assign(n, 0) zero them.
using ByteVector = LargeVector<uint8_t>;

} // namespace splat
