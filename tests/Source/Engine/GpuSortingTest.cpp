#include "GpuTest.h"

#include "Brimlow/GpuSorting.h"
#include "support/SortOfUploads.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string_view>

namespace brimlow::test {
namespace {

using namespace qe::render;

class GpuSortingTest : public GpuTest {};

// The sizes the host computes for a key count.
TEST(GpuSortingSizes, FollowTheBlockAndGroupRules)
{
    struct Case {
        uint32_t count;
        uint32_t blocksPerGroup, groups, extra, reducePerBin, scanValues;
    };
    const Case cases[] = {
        {1, 1, 1, 0, 1, 16},
        {100000, 1, 196, 0, 1, 16},
        {799 * 512, 1, 799, 0, 2, 32},
        {799 * 512 + 1, 1, 800, 0, 2, 32},
        {1000000, 2, 800, 354, 2, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const SortConstants s = GpuSorting::MakeConstants(c.count);
        EXPECT_EQ(s.mNumKeys, c.count);
        EXPECT_EQ(s.mNumBlocksPerThreadGroup, c.blocksPerGroup);
        EXPECT_EQ(s.mNumThreadGroups, c.groups);
        EXPECT_EQ(s.mNumThreadGroupsWithAdditionalBlocks, c.extra);
        EXPECT_EQ(s.mNumReduceThreadgroupPerBin, c.reducePerBin);
        EXPECT_EQ(s.mNumScanValues, c.scanValues);
    }
    EXPECT_EQ(GpuSorting::KernelSuffix(0), "");
    EXPECT_EQ(GpuSorting::KernelSuffix(8), "");
    EXPECT_EQ(GpuSorting::KernelSuffix(16), "Wave");
    EXPECT_EQ(GpuSorting::KernelSuffix(32), "Wave");
}

// The variant follows the device's lane count, which LP_NATIVE_VECTOR_WIDTH sets on lavapipe:
// 128-bit vectors give 4 lanes and the plain kernels, 512-bit ones 16 lanes and the wave kernels.
// The default width follows the CPU; the EngineLanes runs of this test set it.
TEST_F(GpuSortingTest, ChoosesTheVariantByLaneCount)
{
    const char* width = std::getenv("LP_NATIVE_VECTOR_WIDTH");
    if (width == nullptr)
        GTEST_SKIP() << "the lane count of the default vector width depends on the CPU";
    const struct {
        std::string_view width;
        int32_t lanes;
        std::string_view suffix;
    } cases[] = {{"128", 4, ""}, {"256", 8, ""}, {"512", 16, "Wave"}};
    const auto c = std::find_if(std::begin(cases), std::end(cases), [&](const auto& entry) { return entry.width == width; });
    ASSERT_NE(c, std::end(cases)) << "no expectation for LP_NATIVE_VECTOR_WIDTH=" << width;
    GpuSorting sort(GetDevice());
    EXPECT_EQ(sort.GetLaneCount(), c->lanes);
    EXPECT_EQ(sort.GetKernelSuffix(), c->suffix);
}

// Keys with many ties, sizes around block boundaries and past the group cap (groups of two and
// three blocks, the last one partial): the GPU's order equals std::stable_sort's, payloads (input
// positions) included.
TEST_F(GpuSortingTest, SortsLikeStableSort)
{
    GpuSorting sort(GetDevice());
    ::Buffer keys(GetDevice(), "Keys", 4, ResourceHeapType::Default, BufferState::Common, BufferFlags::AllowUnorderedAccess);
    ::Buffer payloads(GetDevice(), "Payloads", 4, ResourceHeapType::Default, BufferState::Common,
                    BufferFlags::AllowUnorderedAccess);
    std::mt19937 random(7);
    const uint32_t sizes[] = {1, 2, 511, 512, 513, 5000, 800 * 512 + 1000, 2 * 800 * 512 + 3 * 512 + 5};
    for (uint32_t n : sizes) {
        for (uint32_t mask : {0xFFFFFFFFu, 0x000F00F0u}) {
            SCOPED_TRACE(std::to_string(n) + " keys, mask " + std::to_string(mask));
            std::vector<uint32_t> input(n);
            for (uint32_t& key : input)
                key = random() & mask;
            std::vector<uint32_t> indices(n);
            std::iota(indices.begin(), indices.end(), 0u);
            keys.CreateIfRequred(n);
            payloads.CreateIfRequred(n);
            qe::UniquePtr<qe::render::Buffer> keyUpload = MakeUpload("KeyUpload", input.data(), n * 4);
            qe::UniquePtr<qe::render::Buffer> indexUpload = MakeUpload("IndexUpload", indices.data(), n * 4);
            qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Sort");
            RecordSortOfUploads(*list, sort, static_cast<int32_t>(n), keys, payloads, *keyUpload, *indexUpload);
            GetQueue().ExecuteAndWait(*list);

            std::vector<uint32_t> expected = indices;
            std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) { return input[a] < input[b]; });
            std::vector<uint32_t> sortedKeys(n), sortedPayloads(n);
            std::memcpy(sortedKeys.data(), ReadBuffer(keys.GetBuffer(), n * 4).data(), n * 4);
            std::memcpy(sortedPayloads.data(), ReadBuffer(payloads.GetBuffer(), n * 4).data(), n * 4);
            EXPECT_EQ(sortedPayloads, expected);
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ(sortedKeys[i], input[expected[i]]) << "at " << i;
        }
    }
}

} // namespace
} // namespace brimlow::test
