/*
 * Gives GPU tests one render per suite and carries data between CPU and GPU for them. The render
 * is made before a suite's first test and dropped after its last, so the next suite makes its own.
 * Both read-backs take the same path: a copy is recorded on the current thread's queue, waited
 * for, and only then mapped.
 */
#include "GpuTest.h"
#include "support/GpuMessages.h"
#include "support/UploadBuffer.h"

#include "VulkanCore/Device.h"

#include <gmock/gmock.h>

#include <cstdlib>

namespace brimlow::test {

using namespace qe::render;

qe::UniquePtr<Render> GpuTest::sRender;

void GpuTest::SetUpTestSuite()
{
    // Set before Create, so that the variable is in place while the render is made; the last
    // argument replaces a value set outside.
    setenv("BRIMLOW_GPU_VALIDATION", "1", 1);
    if (!sRender)
        sRender = Render::Create(GAPI::Default);
}

void GpuTest::TearDownTestSuite()
{
    sRender.reset();
}

void GpuTest::SetUp()
{
    // A skip here keeps the test body from running and asking for a device; googletest still calls
    // TearDown.
    if (sRender->GetDevices().empty())
        GTEST_SKIP() << "the flavour has no GPU device";
}

void GpuTest::TearDown()
{
    EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::IsEmpty());
    EXPECT_THAT(TakePlatformMessages(), ::testing::IsEmpty());
}

qe::UniquePtr<qe::render::Buffer> GpuTest::MakeUpload(const std::string& name, const void* bytes, size_t size)
{
    return MakeUploadBuffer(GetDevice(), name, bytes, size);
}

qe::UniquePtr<qe::render::Buffer> GpuTest::CopyToReadback(qe::render::Buffer& source)
{
    qe::UniquePtr<qe::render::Buffer> readback = GetDevice().CreateBuffer(
        "TestReadback", source.GetSize(), ResourceHeapType::Readback, BufferState::CopyDest, BufferFlags::None);
    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("TestRead");
    {
        qe::UniquePtr<CopyCommandEncoder> encoder = list->CreateCopyCommandEncoder();
        encoder->BufferTransitionBarrier(source, BufferState::CopySource);
        encoder->CopyBuffer(*readback, source);
        encoder->EndEncoding();
    }
    GetQueue().ExecuteAndWait(*list);
    return readback;
}

std::vector<unsigned char> GpuTest::ReadBuffer(qe::render::Buffer& source, size_t size)
{
    // The read-back is as large as the source, so size must not exceed the source's size.
    qe::UniquePtr<qe::render::Buffer> readback = CopyToReadback(source);
    std::vector<unsigned char> bytes(size);
    std::memcpy(bytes.data(), readback->Map(0, 0), size);
    readback->Unmap();
    return bytes;
}

std::vector<float> GpuTest::ReadTexture(Texture& texture)
{
    const Footprint footprint = texture.GetCopyableFootprint({});
    qe::UniquePtr<qe::render::Buffer> readback = GetDevice().CreateBuffer(
        "TestTextureReadback", footprint.mTotalSize, ResourceHeapType::Readback, BufferState::CopyDest, BufferFlags::None);
    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("TestReadTexture");
    {
        qe::UniquePtr<CopyCommandEncoder> encoder = list->CreateCopyCommandEncoder();
        encoder->TextureTransitionBarrier(texture, TextureState::CopySource);
        encoder->CopyToBufferFromTexture(*readback, 0, texture, {});
        encoder->EndEncoding();
    }
    GetQueue().ExecuteAndWait(*list);
    std::vector<float> texels(static_cast<size_t>(footprint.mWidth) * footprint.mHeight * 4);
    const auto* bytes = static_cast<const unsigned char*>(readback->Map(0, 0));
    // Rows start mRowPitch bytes apart, which can be more than their texels fill, so each is
    // copied alone without its padding: at width 30, row 2 lands at float 2 * 30 * 4 = 240 and
    // takes 30 * 16 = 480 bytes.
    for (int32_t y = 0; y < footprint.mHeight; ++y)
        std::memcpy(&texels[static_cast<size_t>(y) * footprint.mWidth * 4], bytes + static_cast<size_t>(y) * footprint.mRowPitch,
                    static_cast<size_t>(footprint.mWidth) * 16);
    readback->Unmap();
    return texels;
}

} // namespace brimlow::test
