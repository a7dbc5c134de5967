/*
 * Records copies between buffers and textures into a command list through a Metal blit encoder.
 * The constructor opens the encoder and registers it with the list, and the copy methods encode
 * one command each. Those that write a buffer also note it if the CPU's copy will need refreshing.
 * EndEncoding encodes these refreshes and closes the encoder, so it must come after the last copy.
 */
#include "PluginBase/Render/Metal/BufferMetal.h"
#include "PluginBase/Render/Metal/CommandEncodersMetal.h"
#include "PluginBase/Render/Metal/CommandQueueMetal.h"
#include "PluginBase/Render/Metal/DownCastMetal.h"
#include "PluginBase/Render/Metal/ErrorMetal.h"
#include "PluginBase/Render/Metal/TextureMetal.h"

namespace qe::render {

namespace {

// Metal takes unsigned sizes, so a negative value would wrap to a huge one: -1 becomes 2^64 - 1.
NS::UInteger U(int64_t value)
{
    return static_cast<NS::UInteger>(value);
}

// The depth of 1 makes each copy move a single image.
MTL::Size SizeOf(const Footprint& footprint)
{
    return MTL::Size::Make(U(footprint.mWidth), U(footprint.mHeight), 1);
}

} // namespace

CopyCommandEncoderMetal::CopyCommandEncoderMetal(CommandListMetal& list) : mList(list)
{
    mEncoder = list.GetCommandBuffer()->blitCommandEncoder();
    QE_CHECK_METAL_CREATED(mEncoder, "[commandBuffer blitCommandEncoder]", nullptr);
    list.EncoderOpened(mEncoder);
}

// Puts the synchronization off until EndEncoding. The set keeps a buffer once however many copies
// write to it, and holds plain pointers, so the buffers must live until then.
void CopyCommandEncoderMetal::SynchronizeLater(BufferMetal& buffer)
{
    if (buffer.GetHeapType() == ResourceHeapType::Readback && buffer.NeedsReadbackSynchronization())
        mBuffersToSynchronize.insert(&buffer);
}

void CopyCommandEncoderMetal::EndEncoding()
{
    // synchronizeResource is itself a blit command, so it must follow the copies and come before
    // the encoder ends. Closing the encoder through the list alone would skip it.
    for (BufferMetal* buffer : mBuffersToSynchronize)
        mEncoder->synchronizeResource(buffer->GetMetalBuffer());
    mBuffersToSynchronize.clear();
    mList.EndEncoding();
}

void CopyCommandEncoderMetal::CopyToTextureFromBuffer(Texture& dst, const TextureSubresource& subresource, Buffer& src,
                                                      int32_t srcOffset)
{
    TextureMetal& texture = QE_DOWN_CAST_METAL(dst);
    // The texture's own footprint sets both the size and the layout that the data must have from
    // srcOffset on.
    const Footprint footprint = texture.GetCopyableFootprint(subresource);
    mEncoder->copyFromBuffer(QE_DOWN_CAST_METAL(src).GetMetalBuffer(), U(srcOffset), U(footprint.mRowPitch),
                             U(footprint.mTotalSize), SizeOf(footprint), texture.GetMetalTexture(),
                             U(subresource.mArraySlice), U(subresource.mMipLevel), MTL::Origin::Make(0, 0, 0));
}

// Here the caller's footprint gives the region's size and its layout in the buffer, and the region
// lands at (dstX, dstY).
void CopyCommandEncoderMetal::CopyToTextureFromBuffer(Texture& dst, const TextureSubresource& subresource,
                                                      int32_t dstX, int32_t dstY, Buffer& src,
                                                      const Footprint& footprint, int32_t srcOffset)
{
    TextureMetal& texture = QE_DOWN_CAST_METAL(dst);
    mEncoder->copyFromBuffer(QE_DOWN_CAST_METAL(src).GetMetalBuffer(), U(srcOffset), U(footprint.mRowPitch),
                             U(footprint.mTotalSize), SizeOf(footprint), texture.GetMetalTexture(),
                             U(subresource.mArraySlice), U(subresource.mMipLevel), MTL::Origin::Make(U(dstX), U(dstY), 0));
}

void CopyCommandEncoderMetal::CopyToBufferFromTexture(Buffer& dst, int32_t dstOffset, Texture& src,
                                                      const TextureSubresource& subresource)
{
    BufferMetal& buffer = QE_DOWN_CAST_METAL(dst);
    TextureMetal& texture = QE_DOWN_CAST_METAL(src);
    const Footprint footprint = texture.GetCopyableFootprint(subresource);
    mEncoder->copyFromTexture(texture.GetMetalTexture(), U(subresource.mArraySlice), U(subresource.mMipLevel),
                              MTL::Origin::Make(0, 0, 0), SizeOf(footprint), buffer.GetMetalBuffer(), U(dstOffset),
                              U(footprint.mRowPitch), U(footprint.mTotalSize));
    SynchronizeLater(buffer);
}

void CopyCommandEncoderMetal::CopyToBufferFromTexture(Buffer& dst, const Footprint& footprint, int32_t dstOffset,
                                                      int32_t dstX, int32_t dstY, Texture& src,
                                                      const TextureSubresource& subresource, int32_t srcX, int32_t srcY,
                                                      int32_t width, int32_t height)
{
    BufferMetal& buffer = QE_DOWN_CAST_METAL(dst);
    TextureMetal& texture = QE_DOWN_CAST_METAL(src);
    // Byte position of the region's first texel: with dstOffset 256, dstX 2, 4-byte texels, dstY 3
    // and a row pitch of 512 it is 256 + 8 + 1536 = 1800. The 64-bit operands keep the products
    // from overflowing int32_t.
    const int64_t offset = int64_t{dstOffset} + int64_t{dstX} * GetFormatSizeInBytes(texture.GetDescription().mFormat) +
                           int64_t{dstY} * footprint.mRowPitch;
    // Only the footprint's row pitch is used, as width and height set the region. The last
    // argument, the image stride, can be 0 because one image is copied.
    mEncoder->copyFromTexture(texture.GetMetalTexture(), U(subresource.mArraySlice), U(subresource.mMipLevel),
                              MTL::Origin::Make(U(srcX), U(srcY), 0), MTL::Size::Make(U(width), U(height), 1),
                              buffer.GetMetalBuffer(), U(offset), U(footprint.mRowPitch), 0);
    SynchronizeLater(buffer);
}

void CopyCommandEncoderMetal::CopyTexture(Texture& dst, const TextureSubresource& dstSubresource, Texture& src,
                                          const TextureSubresource& srcSubresource)
{
    TextureMetal& source = QE_DOWN_CAST_METAL(src);
    // The source subresource sets the size, so the destination must be at least as large.
    const Footprint footprint = source.GetCopyableFootprint(srcSubresource);
    mEncoder->copyFromTexture(source.GetMetalTexture(), U(srcSubresource.mArraySlice), U(srcSubresource.mMipLevel),
                              MTL::Origin::Make(0, 0, 0), SizeOf(footprint), QE_DOWN_CAST_METAL(dst).GetMetalTexture(),
                              U(dstSubresource.mArraySlice), U(dstSubresource.mMipLevel), MTL::Origin::Make(0, 0, 0));
}

// Copies the whole source, so the destination must hold at least src.GetSize() bytes.
void CopyCommandEncoderMetal::CopyBuffer(Buffer& dst, Buffer& src)
{
    BufferMetal& destination = QE_DOWN_CAST_METAL(dst);
    mEncoder->copyFromBuffer(QE_DOWN_CAST_METAL(src).GetMetalBuffer(), 0, destination.GetMetalBuffer(), 0,
                             U(src.GetSize()));
    SynchronizeLater(destination);
}

} // namespace qe::render
