#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace splat {

// An allocator whose resize() leaves new bytes uninitialised: large streams that are written
// in full afterwards skip a pass of zeroing (for a 250 MB model, a noticeable part of the load).
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <class U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        std::allocator_traits<std::allocator<T>>::construct(static_cast<std::allocator<T>&>(*this), p,
                                                            std::forward<Args>(args)...);
    }
};

// Bytes of a model: resize(n) and ByteVector(n) leave new bytes uninitialised;
// ByteVector(n, 0) and assign(n, 0) zero them.
using ByteVector = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

} // namespace splat
