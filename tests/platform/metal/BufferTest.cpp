#include "MetalTest.h"
#include "support/ScopedEnvironment.h"

#include "VulkanCore/Device.h"

#include <gmock/gmock.h>

#include <numeric>

namespace brimlow::test {
namespace {

class BufferTest : public MetalTest {};

TEST_F(BufferTest, StorageModesDecideCpuAccess)
{
    struct Case {
        MTL::ResourceOptions options;
        MTL::StorageMode storage;
        MTL::CPUCacheMode cache;
        bool cpuAddress;
    };
    const Case cases[] = {
        {MTL::ResourceStorageModeShared, MTL::StorageModeShared, MTL::CPUCacheModeDefaultCache, true},
        {MTL::ResourceStorageModeManaged, MTL::StorageModeManaged, MTL::CPUCacheModeDefaultCache, true},
        {MTL::ResourceStorageModeManaged | MTL::ResourceCPUCacheModeWriteCombined, MTL::StorageModeManaged,
         MTL::CPUCacheModeWriteCombined, true},
        {MTL::ResourceStorageModePrivate, MTL::StorageModePrivate, MTL::CPUCacheModeDefaultCache, false},
    };
    for (const Case& test : cases) {
        MTL::Buffer* buffer = mDevice->newBuffer(256, test.options);
        ASSERT_NE(buffer, nullptr) << test.options;
        EXPECT_EQ(buffer->length(), 256u);
        EXPECT_EQ(buffer->storageMode(), test.storage) << test.options;
        EXPECT_EQ(buffer->cpuCacheMode(), test.cache) << test.options;
        EXPECT_EQ(buffer->resourceOptions(), test.options);
        EXPECT_EQ(buffer->contents() != nullptr, test.cpuAddress) << test.options;
        buffer->release();
    }
    EXPECT_EQ(mDevice->newBuffer(16, MTL::ResourceStorageModeMemoryless), nullptr);
}

TEST_F(BufferTest, PrivateBufferHoldsWhatBlitsWriteAndIsLabelled)
{
    std::vector<uint32_t> values(64);
    std::iota(values.begin(), values.end(), 100u);
    MTL::Buffer* source = NewBuffer(values);
    MTL::Buffer* gpuOnly = mDevice->newBuffer(256, MTL::ResourceStorageModePrivate);
    MTL::Buffer* readback = mDevice->newBuffer(256, MTL::ResourceStorageModeShared);
    gpuOnly->setLabel(MTLSTR("SplatViewData"));
    EXPECT_STREQ(gpuOnly->label()->utf8String(), "SplatViewData");

    MTL::CommandBuffer* commands = mQueue->commandBuffer();
    MTL::BlitCommandEncoder* blit = commands->blitCommandEncoder();
    blit->copyFromBuffer(source, 0, gpuOnly, 0, 256);
    blit->copyFromBuffer(gpuOnly, 16, readback, 0, 240); // sees the copy before it
    blit->endEncoding();
    ASSERT_EQ(Run(commands), MTL::CommandBufferStatusCompleted) << ErrorText(commands->error());
    EXPECT_EQ(Read<uint32_t>(readback, 60), std::vector<uint32_t>(values.begin() + 4, values.end()));
    source->release();
    gpuOnly->release();
    readback->release();
}

// Metal makes no empty buffers (nor does Direct3D 12): the layers above round empty ones up.
TEST_F(BufferTest, EmptyBufferIsRefused)
{
    EXPECT_EQ(mDevice->newBuffer(0, MTL::ResourceStorageModePrivate), nullptr);
    EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::ElementsAre(::testing::HasSubstr("newBuffer of length 0")));
}

// Without unified memory a managed buffer has a CPU copy: the GPU sees CPU writes only after
// didModifyRange, and the CPU sees GPU writes only after a blit's synchronizeResource.
TEST_F(BufferTest, ManagedBufferWithoutUnifiedMemoryNeedsSynchronisation)
{
    ScopedEnvironment notUnified("BRIMLOW_GPU_UNIFIED_MEMORY", "0");
    MTL::Device* device = MTL::CreateSystemDefaultDevice();
    EXPECT_FALSE(device->hasUnifiedMemory());
    MTL::CommandQueue* queue = device->newCommandQueue();
    MTL::Buffer* managed = device->newBuffer(16, MTL::ResourceStorageModeManaged);
    MTL::Buffer* shared = device->newBuffer(16, MTL::ResourceStorageModeShared);
    const uint32_t first[4] = {1, 2, 3, 4};
    const uint32_t second[4] = {5, 6, 7, 8};

    auto copy = [&](MTL::Buffer* from, MTL::Buffer* to, bool synchronize) {
        MTL::CommandBuffer* commands = queue->commandBuffer();
        MTL::BlitCommandEncoder* blit = commands->blitCommandEncoder();
        blit->copyFromBuffer(from, 0, to, 0, 16);
        if (synchronize)
            blit->synchronizeResource(to);
        blit->endEncoding();
        EXPECT_EQ(Run(commands), MTL::CommandBufferStatusCompleted) << ErrorText(commands->error());
    };

    std::memcpy(managed->contents(), first, 16);
    copy(managed, shared, false);
    EXPECT_NE(Read<uint32_t>(shared, 4), std::vector<uint32_t>(first, first + 4)) << "seen before didModifyRange";
    managed->didModifyRange(NS::Range::Make(0, 16));
    copy(managed, shared, false);
    EXPECT_EQ(Read<uint32_t>(shared, 4), std::vector<uint32_t>(first, first + 4));

    std::memcpy(shared->contents(), second, 16);
    copy(shared, managed, false);
    EXPECT_EQ(Read<uint32_t>(managed, 4), std::vector<uint32_t>(first, first + 4)) << "seen before synchronizeResource";
    copy(shared, managed, true);
    EXPECT_EQ(Read<uint32_t>(managed, 4), std::vector<uint32_t>(second, second + 4));

    managed->release();
    shared->release();
    queue->release();
    device->release();
}

} // namespace
} // namespace brimlow::test
