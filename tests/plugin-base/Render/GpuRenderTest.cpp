/*
 * Implements the fixture for tests that run real GPU work. One render is shared by the tests of a
 * suite, while each test gets its own pool and fails if any validation or platform message is left
 * when it ends. The helpers move data to the GPU through upload buffers and back through mapped
 * ones.
 */
#include "GpuRenderTest.h"
#include "support/UploadBuffer.h"

#include "VulkanCore/Device.h"

#include <cstdlib>

#if BRIMLOW_FLAVOUR_DX12
#define BRIMLOW_TEST_D3D12 1
#else
#include <Foundation/Foundation.hpp>
#endif

namespace brimlow::test {

using namespace qe::render;

qe::UniquePtr<Render> GpuRenderTest::sRender;

// Metal's autorelease pool around each test; nothing on Direct3D 12.
struct GpuRenderTest::Pool {
#ifndef BRIMLOW_TEST_D3D12
    Pool() : mPool(NS::AutoreleasePool::alloc()->init()) {}
    ~Pool() { mPool->release(); }
    NS::AutoreleasePool* mPool;
#endif
};

void GpuRenderTest::SetUpTestSuite()
{
    // Set ahead of Render::Create so that it is already in place while the render is being
    // created.
    setenv("BRIMLOW_GPU_VALIDATION", "1", 1);
    if (!sRender)
        sRender = Render::Create(GAPI::Default);
}

void GpuRenderTest::TearDownTestSuite()
{
    sRender.reset();
}

void GpuRenderTest::SetUp()
{
    // A shared pointer keeps the deleter made here, where Pool is complete; the header only
    // declares the type.
    mPool = std::make_shared<Pool>();
    ASSERT_FALSE(sRender->GetDevices().empty());
}

void GpuRenderTest::TearDown()
{
    // The pool goes first, so messages raised while its objects are released still count against
    // this test.
    mPool.reset();
    EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::IsEmpty());
    EXPECT_THAT(TakePlatformMessages(), ::testing::IsEmpty());
}

qe::UniquePtr<Buffer> GpuRenderTest::MakeUpload(const std::string& name, const void* bytes, size_t size) const
{
    return MakeUploadBuffer(GetDevice(), name, bytes, size);
}

qe::UniquePtr<Texture> GpuRenderTest::MakeTexture(Format format, int32_t width, int32_t height, const void* texels,
                                                  TextureFlags flags) const
{
    TextureDescription description;
    description.mFormat = format;
    description.mWidth = width;
    description.mHeight = height;
    description.mFlags = flags;
    qe::UniquePtr<Texture> texture =
        GetDevice().CreateTexture("Source", description, ResourceHeapType::Default, TextureState::CopyDest);
    // The copy expects rows mRowPitch apart, which may be more than the tight rowBytes. With
    // 12-byte rows and a pitch of 256, row 1 is read from byte 12 and written at byte 256; the
    // padding stays zero.
    const Footprint footprint = texture->GetCopyableFootprint({});
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(GetFormatSizeInBytes(format));
    std::vector<unsigned char> laidOut(static_cast<size_t>(footprint.mTotalSize));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(laidOut.data() + static_cast<size_t>(y) * static_cast<size_t>(footprint.mRowPitch),
                    static_cast<const unsigned char*>(texels) + static_cast<size_t>(y) * rowBytes, rowBytes);
    qe::UniquePtr<Buffer> upload = MakeUpload("SourceUpload", laidOut.data(), laidOut.size());
    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Upload");
    qe::UniquePtr<CopyCommandEncoder> encoder = list->CreateCopyCommandEncoder();
    encoder->CopyToTextureFromBuffer(*texture, {}, *upload, 0);
    encoder->EndEncoding();
    // The upload buffer and the command list are freed on return, so the copy has to be finished
    // by then.
    GetQueue().ExecuteAndWait(*list);
    return texture;
}

std::vector<unsigned char> GpuRenderTest::Read(Buffer& buffer, size_t size)
{
    std::vector<unsigned char> bytes(size);
    std::memcpy(bytes.data(), buffer.Map(0, 0), size);
    buffer.Unmap();
    return bytes;
}

} // namespace brimlow::test
