#include "Brimlow/ByteVector.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace splat {

namespace {

constexpr size_t kLargeBlock = size_t(4) << 20;
constexpr size_t kLargePage = size_t(2) << 20;

} // namespace

void* AllocateLarge(size_t bytes)
{
    if (bytes < kLargeBlock) {
        void* block = std::malloc(bytes == 0 ? 1 : bytes);
        if (!block)
            throw std::bad_alloc();
        return block;
    }
    if (bytes > SIZE_MAX - kLargePage)
        throw std::bad_alloc();
    const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* block = std::aligned_alloc(kLargePage, rounded);
    if (!block)
        throw std::bad_alloc();
#if defined(__linux__)
    // Transparent huge pages are often enabled on request only; a refusal changes nothing.
    ::madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
}

void FreeLarge(void* block) noexcept { std::free(block); }

} // namespace splat
