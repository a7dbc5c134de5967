/*
 * Implements the fixture the Metal tests share: each test gets its own autorelease pool, device
 * and queue, and teardown fails it if validation messages are left. The helpers turn embedded
 * shader bytes into libraries and pipelines, fill buffers, and run command buffers to their end.
 */
#include "MetalTest.h"

#include "VulkanCore/Device.h"

#include <gmock/gmock.h>

#include <cstdlib>

namespace brimlow::test {

void MetalTest::SetUpTestSuite()
{
    // Runs once, before the suite's first SetUp creates a device; the last argument replaces a
    // value already in the environment.
    setenv("BRIMLOW_GPU_VALIDATION", "1", 1);
}

void MetalTest::SetUp()
{
    // Made before anything that can fail, so TearDown can release it without a null check.
    mPool = NS::AutoreleasePool::alloc()->init();
    mDevice = MTL::CreateSystemDefaultDevice();
    ASSERT_NE(mDevice, nullptr);
    mQueue = mDevice->newCommandQueue();
    ASSERT_NE(mQueue, nullptr);
}

void MetalTest::TearDown()
{
    // TearDown runs even when an assertion in SetUp stopped it early, so the queue or device may
    // still be null.
    if (mQueue)
        mQueue->release();
    if (mDevice)
        mDevice->release();
    mPool->release();
    // Read after the releases, so messages raised while objects are destroyed count as well.
    EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::IsEmpty());
}

MTL::Library* MetalTest::NewLibrary(const char* name, const qe::render::EmbeddedShaderTable& table)
{
    for (const qe::render::EmbeddedShaderTableEntry& entry : table) {
        if (std::strcmp(entry.mName, name) != 0)
            continue;
        dispatch_data_t data = dispatch_data_create(entry.mLibrary.mData, entry.mLibrary.mSize, nullptr,
                                                    DISPATCH_DATA_DESTRUCTOR_DEFAULT);
        NS::Error* error = nullptr;
        MTL::Library* library = mDevice->newLibrary(data, &error);
        dispatch_release(data);
        EXPECT_NE(library, nullptr) << ErrorText(error);
        return library;
    }
    // ADD_FAILURE records the failure and carries on, since a fatal assertion cannot be used in a
    // function that returns a value.
    ADD_FAILURE() << "no shader library " << name;
    return nullptr;
}

MTL::ComputePipelineState* MetalTest::NewComputePipeline(const char* libraryName, const char* functionName)
{
    MTL::Library* library = NewLibrary(libraryName);
    MTL::Function* function = library->newFunction(NS::String::string(functionName, NS::UTF8StringEncoding));
    EXPECT_NE(function, nullptr);
    NS::Error* error = nullptr;
    MTL::ComputePipelineState* pipeline = mDevice->newComputePipelineState(function, &error);
    EXPECT_NE(pipeline, nullptr) << ErrorText(error);
    function->release();
    library->release();
    return pipeline;
}

MTL::Buffer* MetalTest::NewBuffer(const void* bytes, size_t size)
{
    return mDevice->newBuffer(bytes, size, MTL::ResourceStorageModeShared);
}

MTL::CommandBufferStatus MetalTest::Run(MTL::CommandBuffer* commands)
{
    commands->commit();
    // Without the wait, the status could still be that of a command buffer in flight, and shared
    // buffers might not hold their results yet.
    commands->waitUntilCompleted();
    return commands->status();
}

} // namespace brimlow::test
