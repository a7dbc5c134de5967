#include "MetalTest.h"

#include "VulkanCore/Device.h"

#include <gmock/gmock.h>

#include <numeric>

namespace brimlow::test {
namespace {

class ComputeTest : public MetalTest {};

// 1000 values in groups of 64: the last group is partly full.
TEST_F(ComputeTest, GroupSharedAtomicsSumEachGroup)
{
    constexpr uint32_t kCount = 1000, kMultiplier = 3, kGroups = (kCount + 63) / 64;
    std::vector<uint32_t> values(kCount);
    for (uint32_t i = 0; i < kCount; ++i)
        values[i] = i * 7 + 1;
    MTL::Buffer* input = NewBuffer(values);
    MTL::Buffer* results = mDevice->newBuffer(4 * (1 + kGroups), MTL::ResourceStorageModeShared);
    std::memset(results->contents(), 0, results->length());
    MTL::ComputePipelineState* pipeline = NewComputePipeline("GroupSum", "GroupSum");

    MTL::CommandBuffer* commands = mQueue->commandBufferWithUnretainedReferences();
    MTL::ComputeCommandEncoder* encoder = commands->computeCommandEncoder();
    encoder->setComputePipelineState(pipeline);
    const uint32_t params[2] = {kCount, kMultiplier}; // inline bytes shorter than the 16-byte block
    encoder->setBytes(params, sizeof(params), 0);
    encoder->setBuffer(input, 0, 1);
    encoder->setBuffer(results, 0, 2);
    encoder->dispatchThreadgroups(MTL::Size::Make(kGroups, 1, 1), MTL::Size::Make(64, 1, 1));
    encoder->endEncoding();
    ASSERT_EQ(Run(commands), MTL::CommandBufferStatusCompleted) << ErrorText(commands->error());

    std::vector<uint32_t> expected(1 + kGroups, 0);
    for (uint32_t i = 0; i < kCount; ++i) {
        expected[1 + i / 64] += values[i] * kMultiplier;
        expected[0] += values[i] * kMultiplier;
    }
    EXPECT_EQ(Read<uint32_t>(results, 1 + kGroups), expected);
    input->release();
    results->release();
    pipeline->release();
}

// Buffers bind at any 4-byte offset, as Metal allows; Vulkan asks for 16 and lavapipe honours
// the rest (a documented leniency of the stand-in). A binding at the very end (64) is valid too;
// what a kernel would read there is undefined.
TEST_F(ComputeTest, BuffersBindAtAnyFourByteOffset)
{
    std::vector<uint32_t> words(16);
    std::iota(words.begin(), words.end(), 500u);
    MTL::Buffer* source = NewBuffer(words);
    MTL::ComputePipelineState* pipeline = NewComputePipeline("ReadWord", "ReadWord");
    for (NS::UInteger offset : {0, 4, 8, 12, 20, 36, 64}) {
        MTL::Buffer* destination = mDevice->newBuffer(4, MTL::ResourceStorageModeShared);
        MTL::CommandBuffer* commands = mQueue->commandBuffer();
        MTL::ComputeCommandEncoder* encoder = commands->computeCommandEncoder();
        encoder->setComputePipelineState(pipeline);
        encoder->setBuffer(source, offset, 0);
        encoder->setBuffer(destination, 0, 1);
        encoder->dispatchThreadgroups(MTL::Size::Make(1, 1, 1), MTL::Size::Make(1, 1, 1));
        encoder->endEncoding();
        ASSERT_EQ(Run(commands), MTL::CommandBufferStatusCompleted) << ErrorText(commands->error());
        if (offset < 64) {
            EXPECT_EQ(Read<uint32_t>(destination, 1)[0], 500u + offset / 4) << offset;
        }
        destination->release();
    }
    source->release();
    pipeline->release();
}

TEST_F(ComputeTest, EncodingErrorsFailTheCommandBuffer)
{
    MTL::ComputePipelineState* pipeline = NewComputePipeline("ReadWord", "ReadWord");
    MTL::Buffer* buffer = mDevice->newBuffer(16, MTL::ResourceStorageModeShared);
    struct Case {
        const char* name;
        bool bindSource;
        MTL::Size groups;
        MTL::Size threads;
        const char* error;
    };
    const MTL::Size one = MTL::Size::Make(1, 1, 1);
    const Case cases[] = {
        {"missing argument", false, one, one, "function ReadWord reads buffer 0, which is not set"},
        {"wrong thread-group size", true, one, MTL::Size::Make(2, 1, 1),
         "kernel ReadWord runs threadgroups of (1, 1, 1) threads, dispatched with (2, 1, 1)"},
        {"more groups than the device runs", true, MTL::Size::Make(1, 65536, 1), one,
         "dispatchThreadgroups: (1, 65536, 1) threadgroups, more than the (65535, 65535, 65535) this device runs "
         "in one dispatch"},
    };
    for (const Case& test : cases) {
        MTL::CommandBuffer* commands = mQueue->commandBuffer();
        MTL::ComputeCommandEncoder* encoder = commands->computeCommandEncoder();
        encoder->setComputePipelineState(pipeline);
        if (test.bindSource)
            encoder->setBuffer(buffer, 0, 0);
        encoder->setBuffer(buffer, 0, 1);
        encoder->dispatchThreadgroups(test.groups, test.threads);
        encoder->endEncoding();
        EXPECT_EQ(Run(commands), MTL::CommandBufferStatusError) << test.name;
        EXPECT_EQ(ErrorText(commands->error()), test.error) << test.name;
        EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::ElementsAre(::testing::HasSubstr(test.error)))
            << test.name;
    }
    buffer->release();
    pipeline->release();
}

// Device-space buffers bind at multiples of 4 bytes, constant-space ones at multiples of 256.
TEST_F(ComputeTest, BufferOffsetsFollowMetalsAlignment)
{
    MTL::ComputePipelineState* pipeline = NewComputePipeline("GroupSum", "GroupSum");
    MTL::Buffer* buffer = mDevice->newBuffer(1024, MTL::ResourceStorageModeShared);
    std::memset(buffer->contents(), 0, 1024);
    struct Case {
        NS::UInteger constants, input;
        const char* error; // null: valid
    };
    const Case cases[] = {
        {256, 4, nullptr},
        {16, 0, "function GroupSum: the offset 16 of constant buffer 0 is not a multiple of 256"},
        {0, 2, "function GroupSum: the offset 2 of device buffer 1 is not a multiple of 4"},
    };
    for (const Case& test : cases) {
        MTL::CommandBuffer* commands = mQueue->commandBuffer();
        MTL::ComputeCommandEncoder* encoder = commands->computeCommandEncoder();
        encoder->setComputePipelineState(pipeline);
        encoder->setBuffer(buffer, test.constants, 0);
        encoder->setBuffer(buffer, test.input, 1);
        encoder->setBuffer(buffer, 512, 2);
        encoder->dispatchThreadgroups(MTL::Size::Make(1, 1, 1), MTL::Size::Make(64, 1, 1));
        encoder->endEncoding();
        const MTL::CommandBufferStatus status = Run(commands);
        if (!test.error) {
            EXPECT_EQ(status, MTL::CommandBufferStatusCompleted) << ErrorText(commands->error());
            continue;
        }
        EXPECT_EQ(status, MTL::CommandBufferStatusError);
        EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::ElementsAre(::testing::HasSubstr(test.error)));
    }
    buffer->release();
    pipeline->release();
}

// The framework's own kernel, as the plug-in embeds it: the device's SIMD-group width.
TEST_F(ComputeTest, WaveLaneCountKernelReportsTheExecutionWidth)
{
    MTL::Library* library = NewLibrary("WaveGetLaneCount", qe::render::GetFrameworkShaderTable());
    MTL::Function* function = library->newFunction(MTLSTR("WaveGetLaneCountKernel"));
    NS::Error* error = nullptr;
    MTL::ComputePipelineState* pipeline = mDevice->newComputePipelineState(function, &error);
    ASSERT_NE(pipeline, nullptr) << ErrorText(error);
    MTL::Buffer* laneCount = mDevice->newBuffer(4, MTL::ResourceStorageModePrivate);
    MTL::Buffer* readback = mDevice->newBuffer(4, MTL::ResourceStorageModeShared);

    MTL::CommandBuffer* commands = mQueue->commandBuffer();
    MTL::ComputeCommandEncoder* compute = commands->computeCommandEncoder();
    compute->setComputePipelineState(pipeline);
    compute->setBuffer(laneCount, 0, 0);
    compute->dispatchThreadgroups(MTL::Size::Make(1, 1, 1), MTL::Size::Make(1, 1, 1));
    compute->endEncoding();
    MTL::BlitCommandEncoder* blit = commands->blitCommandEncoder();
    blit->copyFromBuffer(laneCount, 0, readback, 0, 4);
    blit->endEncoding();
    ASSERT_EQ(Run(commands), MTL::CommandBufferStatusCompleted) << ErrorText(commands->error());
    EXPECT_EQ(Read<uint32_t>(readback, 1)[0], pipeline->threadExecutionWidth());
    EXPECT_GT(pipeline->threadExecutionWidth(), 0u);
    EXPECT_TRUE(mDevice->supportsFeatureSet(MTL::FeatureSet_macOS_GPUFamily1_v2));
    laneCount->release();
    readback->release();
    pipeline->release();
    function->release();
    library->release();
}

} // namespace
} // namespace brimlow::test
