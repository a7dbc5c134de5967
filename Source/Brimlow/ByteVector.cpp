#include "Brimlow/ByteVector.h"

#include <cstdint>
#include <cstdlib>
#include <list>
#include <mutex>
#include <new>
#include <unordered_map>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace splat {

namespace {

// From one large page up: smaller blocks would waste much of the page they are rounded up to.
constexpr size_t kLargeBlock = size_t(2) << 20;
constexpr size_t kLargePage = size_t(2) << 20;
// Freed large blocks kept for the next load, at most this many bytes in all.
constexpr size_t kKeptBytes = size_t(1) << 30;

void* AllocateAligned(size_t rounded)
{
    void* block = std::aligned_alloc(kLargePage, rounded);
#if defined(__linux__)
    // Transparent huge pages are often enabled on request only; a refusal changes nothing.
    if (block)
        ::madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
}

// Large blocks freed by one load and handed to the next. A fresh block costs a page fault and
// a page clearing per page on first touch, which is most of the time of loading a model;
// a kept block has its pages already. Kept blocks are given back to the system lazily: the
// kernel may take their pages when it needs memory (they then fault in as fresh pages again).
class BlockKeeper {
public:
    void* Take(size_t rounded)
    {
        const std::lock_guard lock(mMutex);
        // The smallest kept block that fits without wasting more than a quarter of itself.
        auto best = mKept.end();
        for (auto it = mKept.begin(); it != mKept.end(); ++it)
            if (it->mBytes >= rounded && it->mBytes - rounded <= it->mBytes / 4 &&
                (best == mKept.end() || it->mBytes < best->mBytes))
                best = it;
        void* block = nullptr;
        size_t bytes = rounded;
        if (best != mKept.end()) {
            block = best->mBlock;
            bytes = best->mBytes;
            mKeptBytes -= bytes;
            mKept.erase(best);
        } else {
            block = AllocateAligned(rounded);
            if (!block) { // the address space may be held by kept blocks: give them back
                ReleaseAll();
                block = AllocateAligned(rounded);
            }
            if (!block)
                throw std::bad_alloc();
        }
        mLive.emplace(block, bytes);
        return block;
    }

    void Give(void* block) noexcept
    {
        const std::lock_guard lock(mMutex);
        const auto live = mLive.find(block);
        const size_t bytes = live->second;
        mLive.erase(live);
        if (bytes > kKeptBytes) {
            std::free(block);
            return;
        }
#if defined(__linux__)
        ::madvise(block, bytes, MADV_FREE);
#endif
        try {
            mKept.push_front({block, bytes});
        } catch (...) {
            std::free(block);
            return;
        }
        mKeptBytes += bytes;
        while (mKeptBytes > kKeptBytes) { // the least recently freed go first
            mKeptBytes -= mKept.back().mBytes;
            std::free(mKept.back().mBlock);
            mKept.pop_back();
        }
    }

private:
    struct Kept {
        void* mBlock;
        size_t mBytes;
    };

    void ReleaseAll() noexcept
    {
        for (const Kept& kept : mKept)
            std::free(kept.mBlock);
        mKept.clear();
        mKeptBytes = 0;
    }

    std::mutex mMutex;
    std::list<Kept> mKept; // most recently freed first
    size_t mKeptBytes = 0;
    std::unordered_map<void*, size_t> mLive; // large blocks in use and their sizes
};

BlockKeeper& Keeper()
{
    static BlockKeeper* keeper = new BlockKeeper; // never destroyed: blocks may be freed at exit
    return *keeper;
}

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
    return Keeper().Take((bytes + kLargePage - 1) / kLargePage * kLargePage);
}

void FreeLarge(void* block, size_t bytes) noexcept
{
    if (bytes < kLargeBlock)
        std::free(block);
    else
        Keeper().Give(block);
}

} // namespace splat
