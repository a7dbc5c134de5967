#include "RenderMetalTestBase.h"

#include "PluginBase/Render/Metal/DownCastMetal.h"
#include "VulkanCore/Device.h"

#include <cstdlib>

namespace brimlow::test {

using namespace qe::render;

qe::UniquePtr<Render> RenderMetalTest::sRender;

void RenderMetalTest::SetUpTestSuite()
{
    setenv("BRIMLOW_GPU_VALIDATION", "1", 1);
    if (!sRender)
        sRender = Render::Create(GAPI::Default);
}

void RenderMetalTest::TearDownTestSuite()
{
    sRender.reset();
}

void RenderMetalTest::SetUp()
{
    mPool = NS::AutoreleasePool::alloc()->init();
    ASSERT_FALSE(sRender->GetDevices().empty());
}

void RenderMetalTest::TearDown()
{
    mPool->release();
    EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::IsEmpty());
}

DeviceMetal& RenderMetalTest::GetDeviceMetal() const
{
    return QE_DOWN_CAST_METAL(GetDevice());
}

qe::UniquePtr<Buffer> RenderMetalTest::MakeUpload(const std::string& name, const void* bytes, size_t size) const
{
    qe::UniquePtr<Buffer> buffer = GetDevice().CreateBuffer(name, static_cast<int32_t>(size), ResourceHeapType::Upload,
                                                            BufferState::GenericRead, BufferFlags::None);
    std::memcpy(buffer->Map(0, 0), bytes, size);
    buffer->Unmap();
    return buffer;
}

qe::UniquePtr<Texture> RenderMetalTest::MakeTexture(Format format, int32_t width, int32_t height, const void* texels,
                                                    TextureFlags flags) const
{
    TextureDescription description;
    description.mFormat = format;
    description.mWidth = width;
    description.mHeight = height;
    description.mFlags = flags;
    qe::UniquePtr<Texture> texture =
        GetDevice().CreateTexture("Source", description, ResourceHeapType::Default, TextureState::CopyDest);
    const Footprint footprint = texture->GetCopyableFootprint({});
    qe::UniquePtr<Buffer> upload = MakeUpload("SourceUpload", texels, static_cast<size_t>(footprint.mTotalSize));
    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Upload");
    qe::UniquePtr<CopyCommandEncoder> encoder = list->CreateCopyCommandEncoder();
    encoder->CopyToTextureFromBuffer(*texture, {}, *upload, 0);
    encoder->EndEncoding();
    GetQueue().ExecuteAndWait(*list);
    return texture;
}

std::vector<unsigned char> RenderMetalTest::Read(Buffer& buffer, size_t size)
{
    std::vector<unsigned char> bytes(size);
    std::memcpy(bytes.data(), buffer.Map(0, 0), size);
    buffer.Unmap();
    return bytes;
}

} // namespace brimlow::test
