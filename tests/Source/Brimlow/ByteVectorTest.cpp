#include "Brimlow/ByteVector.h"

#include "support/AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t kMiB = size_t(1) << 20;

bool AllZero(const splat::ByteVector& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

} // namespace

// A large block freed by one model is handed to the next of its size; what it held before
// never shows through the zeroing forms.
TEST(ByteVector, LargeBlocksAreReusedAndZeroedWhereAsked)
{
    const uint8_t* first = nullptr;
    {
        splat::ByteVector bytes(40 * kMiB, 0xAB);
        first = bytes.data();
    }
    splat::ByteVector zeroed(40 * kMiB, 0);
    EXPECT_EQ(zeroed.data(), first);
    EXPECT_TRUE(AllZero(zeroed));
    std::fill(zeroed.begin(), zeroed.end(), uint8_t(0xCD));
    splat::ByteVector().swap(zeroed);
    splat::ByteVector assigned;
    assigned.assign(33 * kMiB, 0); // within a quarter of the kept block: it is taken
    EXPECT_EQ(assigned.data(), first);
    EXPECT_TRUE(AllZero(assigned));
}

// A block much larger than asked for is not handed out: it would hold memory no one uses.
TEST(ByteVector, KeptBlocksFitTheirNewUse)
{
    const uint8_t* large = nullptr;
    {
        splat::ByteVector bytes(64 * kMiB);
        large = bytes.data();
    }
    const splat::ByteVector small(8 * kMiB);
    EXPECT_NE(small.data(), large);
}

// Kept blocks hold address space: when a new block cannot be had, they are given back first.
TEST(ByteVectorUnderLimits, KeptBlocksMakeRoomForNewOnes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            { const splat::ByteVector kept(64 * kMiB); }
            const brimlow::test::AddressSpaceLimit limit(48 * kMiB);
            try {
                const splat::ByteVector larger(96 * kMiB);
                std::_Exit(0);
            } catch (const std::bad_alloc&) {
                std::_Exit(1);
            }
        },
        ::testing::ExitedWithCode(0), "");
}
