#include "MetalTest.h"
#include "support/ScopedEnvironment.h"
#include "support/ThreadsCannotStart.h"

namespace brimlow::test {
namespace {

class DeviceTest : public MetalTest {};

TEST_F(DeviceTest, DevicesAreListedAndDescribeThemselves)
{
    NS::Array* devices = MTL::CopyAllDevices();
    ASSERT_EQ(devices->count(), 1u);
    MTL::Device* device = devices->object<MTL::Device>(0);
    EXPECT_EQ(device->registryID(), mDevice->registryID());
    EXPECT_GT(std::strlen(device->name()->utf8String()), 0u);
    EXPECT_TRUE(device->respondsToSelector(sel_registerName("hasUnifiedMemory")));
    EXPECT_FALSE(device->respondsToSelector(sel_registerName("newFence")));
    EXPECT_TRUE(device->hasUnifiedMemory());
    for (MTL::GPUFamily family : {MTL::GPUFamilyCommon1, MTL::GPUFamilyCommon2, MTL::GPUFamilyCommon3})
        EXPECT_TRUE(device->supportsFamily(family)) << family;
    devices->release();
}

// A lower maximum texture size (for tiling tests) reports a GPU below the Apple3 family and
// refuses larger textures.
TEST_F(DeviceTest, MaximumTextureSizeSettingLowersTheLimit)
{
    EXPECT_TRUE(mDevice->supportsFamily(MTL::GPUFamilyApple3));
    ScopedEnvironment small("BRIMLOW_GPU_MAX_TEXTURE_SIZE", "64");
    MTL::Device* device = MTL::CreateSystemDefaultDevice();
    EXPECT_FALSE(device->supportsFamily(MTL::GPUFamilyApple3));
    MTL::TextureDescriptor* descriptor = MTL::TextureDescriptor::texture2DDescriptor(MTL::PixelFormatRGBA8Unorm, 64, 64, false);
    MTL::Texture* fits = device->newTexture(descriptor);
    EXPECT_NE(fits, nullptr);
    descriptor->setWidth(65);
    EXPECT_EQ(device->newTexture(descriptor), nullptr);
    fits->release();
    device->release();
}

// Metal answers a queue it cannot make with nil: the stand-in does so, saying why, when the
// queue's completion thread cannot start, and holds nothing of it (the device is not kept); the
// device makes queues again once threads start.
TEST_F(DeviceTest, AQueueWhoseThreadCannotStartIsNil)
{
    const NS::UInteger references = mDevice->retainCount();
    ::testing::internal::CaptureStderr();
    MTL::CommandQueue* queue = nullptr;
    {
        const ThreadsCannotStart noThreads;
        queue = mDevice->newCommandQueue();
    }
    EXPECT_EQ(queue, nullptr);
    EXPECT_EQ(mDevice->retainCount(), references);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Metal stand-in: newCommandQueue: The queue's completion thread "
                                                        "cannot be started: Resource temporarily unavailable\n");
    queue = mDevice->newCommandQueue();
    ASSERT_NE(queue, nullptr);
    MTL::CommandBuffer* commands = queue->commandBuffer();
    EXPECT_EQ(Run(commands), MTL::CommandBufferStatusCompleted);
    queue->release();
}

TEST_F(DeviceTest, CaptureIsAvailableOnlyWhenTheSettingSaysSo)
{
    MTL::CaptureManager* manager = MTL::CaptureManager::sharedCaptureManager();
    EXPECT_FALSE(manager->supportsDestination(MTL::CaptureDestinationDeveloperTools));
    MTL::CaptureDescriptor* descriptor = MTL::CaptureDescriptor::alloc()->init();
    descriptor->setDestination(MTL::CaptureDestinationDeveloperTools);
    descriptor->setCaptureObject(mDevice);
    NS::Error* error = nullptr;
    EXPECT_FALSE(manager->startCapture(descriptor, &error));
    EXPECT_EQ(ErrorText(error), "Capturing to this destination is not supported");

    ScopedEnvironment capture("BRIMLOW_GPU_CAPTURE", "1");
    EXPECT_TRUE(manager->supportsDestination(MTL::CaptureDestinationDeveloperTools));
    EXPECT_TRUE(manager->startCapture(descriptor, &error));
    EXPECT_TRUE(manager->isCapturing());
    EXPECT_FALSE(manager->startCapture(descriptor, &error));
    EXPECT_EQ(error->code(), MTL::CaptureErrorAlreadyCapturing);
    manager->stopCapture();
    EXPECT_FALSE(manager->isCapturing());
    descriptor->release();
}

} // namespace
} // namespace brimlow::test
