#pragma once

// The bytes that the process's heap holds for its allocations at this moment, whoever made them
// (the Vulkan driver's threads too): the C library's count, or the address sanitizer's where the
// sanitizer's allocator replaces the C library's. Freed memory the allocator keeps is not counted.

#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime defines it; GCC ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace brimlow::test {

inline size_t LiveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace brimlow::test
