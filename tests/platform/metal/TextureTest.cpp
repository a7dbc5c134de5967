/*
 * Checks textures through blits and descriptors: copies between buffers and textures must keep
 * every byte in place, descriptor settings must show up in the texture made from them, and a copy
 * outside a texture must fail its command buffer. Results are read back through shared buffers,
 * since the textures are private and the CPU cannot read them directly. The failing copy also
 * leaves a validation message, which its test has to take before the fixture's teardown looks for
 * leftovers.
 */
#include "MetalTest.h"

#include "VulkanCore/Device.h"

#include <gmock/gmock.h>

#include <numeric>

namespace brimlow::test {
namespace {

class TextureTest : public MetalTest {
protected:
    // The caller owns the returned texture and releases it; the descriptor is needed only while
    // the texture is created.
    MTL::Texture* NewTexture(MTL::PixelFormat format, NS::UInteger width, NS::UInteger height,
                             MTL::TextureUsage usage = MTL::TextureUsageShaderRead)
    {
        MTL::TextureDescriptor* descriptor = MTL::TextureDescriptor::alloc()->init();
        descriptor->setPixelFormat(format);
        descriptor->setWidth(width);
        descriptor->setHeight(height);
        descriptor->setStorageMode(MTL::StorageModePrivate);
        descriptor->setUsage(usage);
        MTL::Texture* texture = mDevice->newTexture(descriptor);
        descriptor->release();
        return texture;
    }
};

// Rows go in with padding (bytesPerRow above the row's size) and come out tight, through a
// second texture at an offset: every byte must land where Metal puts it.
TEST_F(TextureTest, BlitsMoveRegionsBetweenBuffersAndTextures)
{
    struct Case {
        MTL::PixelFormat format;
        NS::UInteger texelSize;
    };
    // The texel sizes run from 1 to 16 bytes, so a row pitch computed in texels instead of bytes
    // would show up in every format but the first.
    const Case cases[] = {{MTL::PixelFormatR8Unorm, 1},     {MTL::PixelFormatRGBA8Unorm, 4},
                          {MTL::PixelFormatR32Float, 4},    {MTL::PixelFormatRGBA16Float, 8},
                          {MTL::PixelFormatRGBA32Float, 16}};
    constexpr NS::UInteger kWidth = 5, kHeight = 3, kPadding = 12;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.format);
        // The padding is counted in texels, which keeps the pitch a multiple of the texel size: 17
        // bytes for R8Unorm, 272 for RGBA32Float.
        const NS::UInteger paddedRow = kWidth * test.texelSize + kPadding * test.texelSize;
        std::vector<uint8_t> upload(paddedRow * kHeight);
        // The bytes count up from 1 and wrap past 255 to 0. Rows still differ from one another:
        // with a pitch of 272 they begin with 1, 17 and 33, so a row read from the wrong place is
        // noticed.
        std::iota(upload.begin(), upload.end(), uint8_t{1});
        MTL::Buffer* source = NewBuffer(upload.data(), upload.size());
        MTL::Texture* first = NewTexture(test.format, kWidth, kHeight);
        // Two columns and one row larger than the first, so the region placed at (2, 1) ends
        // exactly at the 7x4 edge.
        MTL::Texture* second = NewTexture(test.format, kWidth + 2, kHeight + 1);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        const NS::UInteger tightRow = kWidth * test.texelSize;
        MTL::Buffer* readback = mDevice->newBuffer(tightRow * kHeight, MTL::ResourceStorageModeShared);

        MTL::CommandBuffer* commands = mQueue->commandBuffer();
        MTL::BlitCommandEncoder* blit = commands->blitCommandEncoder();
        // The three copies share one encoder and each reads what the one before wrote, so their
        // order matters. The source pitch includes the padding, while the last copy writes rows
        // with none.
        blit->copyFromBuffer(source, 0, paddedRow, paddedRow * kHeight, MTL::Size::Make(kWidth, kHeight, 1), first, 0, 0,
                             MTL::Origin::Make(0, 0, 0));
        blit->copyFromTexture(first, 0, 0, MTL::Origin::Make(0, 0, 0), MTL::Size::Make(kWidth, kHeight, 1), second, 0, 0,
                              MTL::Origin::Make(2, 1, 0));
        blit->copyFromTexture(second, 0, 0, MTL::Origin::Make(2, 1, 0), MTL::Size::Make(kWidth, kHeight, 1), readback, 0,
                              tightRow, tightRow * kHeight);
        // Encoding has to end before Run commits the command buffer.
        blit->endEncoding();
        ASSERT_EQ(Run(commands), MTL::CommandBufferStatusCompleted) << ErrorText(commands->error());

        std::vector<uint8_t> expected;
        // Keeps the first tightRow bytes of each padded row. For R8Unorm these start at offsets 0,
        // 17 and 34 and hold 1 to 5, 18 to 22 and 35 to 39.
        for (NS::UInteger y = 0; y < kHeight; ++y)
            expected.insert(expected.end(), upload.begin() + y * paddedRow, upload.begin() + y * paddedRow + tightRow);
        EXPECT_EQ(Read<uint8_t>(readback, expected.size()), expected);
        source->release();
        first->release();
        second->release();
        readback->release();
    }
}

TEST_F(TextureTest, DescriptorsBecomeTextures)
{
    MTL::TextureDescriptor* descriptor = MTL::TextureDescriptor::alloc()->init();
    descriptor->setTextureType(MTL::TextureType2DArray);
    descriptor->setPixelFormat(MTL::PixelFormatRGBA16Float);
    descriptor->setWidth(8);
    descriptor->setHeight(4);
    descriptor->setArrayLength(3);
    descriptor->setMipmapLevelCount(2);
    // The storage mode is set through the combined resource options here, and the check below
    // expects the descriptor to report it as its own storage mode.
    descriptor->setResourceOptions(MTL::ResourceStorageModePrivate);
    descriptor->setUsage(MTL::TextureUsageRenderTarget | MTL::TextureUsageShaderRead);
    EXPECT_EQ(descriptor->storageMode(), MTL::StorageModePrivate);
    MTL::Texture* texture = mDevice->newTexture(descriptor);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->textureType(), MTL::TextureType2DArray);
    EXPECT_EQ(texture->pixelFormat(), MTL::PixelFormatRGBA16Float);
    EXPECT_EQ(texture->width(), 8u);
    EXPECT_EQ(texture->height(), 4u);
    // Depth was never set, so this checks the default of 1; the three layers count as array
    // length, not as depth.
    EXPECT_EQ(texture->depth(), 1u);
    EXPECT_EQ(texture->arrayLength(), 3u);
    EXPECT_EQ(texture->mipmapLevelCount(), 2u);
    EXPECT_EQ(texture->usage(), MTL::TextureUsageRenderTarget | MTL::TextureUsageShaderRead);
    EXPECT_EQ(texture->storageMode(), MTL::StorageModePrivate);
    texture->release();

    // This format is meant for views of a combined depth and stencil texture, so no texture can be
    // created with it. Everything else in the descriptor stays as it was when creation succeeded,
    // which leaves the format as the reason for the null.
    descriptor->setPixelFormat(MTL::PixelFormatX24_Stencil8);
    EXPECT_EQ(mDevice->newTexture(descriptor), nullptr);
    descriptor->release();
}

TEST_F(TextureTest, OutOfRangeCopyFailsTheCommandBuffer)
{
    MTL::Texture* texture = NewTexture(MTL::PixelFormatRGBA8Unorm, 4, 4);
    // 64 bytes hold exactly four rows of four 4-byte texels, so the buffer is large enough and
    // only the texture region is out of range.
    MTL::Buffer* buffer = mDevice->newBuffer(64, MTL::ResourceStorageModeShared);
    MTL::CommandBuffer* commands = mQueue->commandBuffer();
    MTL::BlitCommandEncoder* blit = commands->blitCommandEncoder();
    // Starting at x = 2 with a width of 4, the region reaches column 6 of a texture 4 wide; its
    // height and depth fit.
    blit->copyFromTexture(texture, 0, 0, MTL::Origin::Make(2, 0, 0), MTL::Size::Make(4, 4, 1), buffer, 0, 16, 64);
    blit->endEncoding();
    // Encoding the bad copy reports nothing to the caller; the failure is read from the command
    // buffer once it has run.
    EXPECT_EQ(Run(commands), MTL::CommandBufferStatusError);
    EXPECT_EQ(ErrorText(commands->error()),
              "copyFromTexture:toBuffer:: the region (2, 0, 0) + (4, 4, 1) exceeds level 0 of 4x4x1");
    // Taking the expected message here also removes it, since TearDown fails the test on any that
    // remain. ElementsAre with one matcher also requires that there was exactly one.
    EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::ElementsAre(::testing::HasSubstr("exceeds level 0 of 4x4x1")));
    texture->release();
    buffer->release();
}

} // namespace
} // namespace brimlow::test
