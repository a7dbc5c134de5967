#pragma once

// The bytes that the process's heap holds for its allocations at this moment, whoever made them
// (the Vulkan driver's threads too): the C library's count, or the address sanitizer's where the
// sanitizer's allocator replaces the C library's. Freed memory the allocator keeps is not counted.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

#include <cstddef>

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
