/*
 * Implements the compute and blit encoders, and the calls common to all encoders such as
 * endEncoding(). Setting a pipeline or an argument only stores it; a dispatch or copy checks its
 * arguments, notes the resources on the command buffer and records a full barrier followed by the
 * command. A broken rule fails the encoder with a message and leaves that command out. Copies
 * between buffers and textures share one helper that checks the region and translates it into
 * Vulkan's units. Recorded work runs only after the command buffer has been committed.
 */
#include "Internal.h"

#include <fmt/format.h>

using namespace metal_standin;

namespace {

// Finds the EncoderBase part of whichever encoder this is by a cast at run time. The Impl
// overloads below know the concrete class and manage with a static cast.
EncoderBase& Base(const MTL::CommandEncoder* encoder)
{
    return *dynamic_cast<EncoderBase*>(const_cast<MTL::CommandEncoder*>(encoder));
}

ComputeEncoderImpl& Impl(MTL::ComputeCommandEncoder* encoder)
{
    return static_cast<ComputeEncoderImpl&>(*encoder);
}

BlitEncoderImpl& Impl(MTL::BlitCommandEncoder* encoder)
{
    return static_cast<BlitEncoderImpl&>(*encoder);
}

template <class Encoder>
Encoder* OpenEncoder(MTL::CommandBuffer* commandBuffer, const char* what)
{
    auto& buffer = static_cast<CommandBufferImpl&>(*commandBuffer);
    auto* encoder = new Encoder(buffer);
    // Adopt takes over the reference that came with new, so the command buffer owns the encoder
    // and the caller gets a borrowed pointer.
    buffer.mEncoders.push_back(Ref<MTL::CommandEncoder>::Adopt(encoder));
    // The encoder is returned even when the command buffer refuses it, so callers never get null.
    // It is then marked as not open, and endEncoding() on it does nothing.
    encoder->mOpen = buffer.Open(encoder, what);
    return encoder;
}

uint32_t TexelSize(const TextureImpl& texture)
{
    return vkcore::GetFormatInfo(texture.mImage->Description().mFormat).mBytesPerTexel;
}

// The checks Metal's blit validation makes on a texture region; the problem, or empty.
std::string CheckRegion(const TextureImpl& texture, NS::UInteger slice, NS::UInteger level, MTL::Origin origin,
                        MTL::Size size, const char* what)
{
    const bool is3D = texture.mType == MTL::TextureType3D;
    // A 3D texture has the single slice 0; its planes are chosen by origin.z instead.
    if (level >= texture.mMipmapLevelCount || slice >= (is3D ? 1 : texture.mArrayLength))
        return fmt::format("{}: slice {} or level {} does not exist", what, slice, level);
    // Each level halves the size, rounded down, but never below 1: a width of 100 gives 12 at
    // level 3 and 1 at level 7, where the shift alone would give 0.
    const NS::UInteger width = std::max<NS::UInteger>(1, texture.mWidth >> level);
    const NS::UInteger height = std::max<NS::UInteger>(1, texture.mHeight >> level);
    const NS::UInteger depth = is3D ? std::max<NS::UInteger>(1, texture.mDepth >> level) : 1;
    // The far edge may touch the limit: in a level 12 wide, x 8 with width 4 passes and x 9 with
    // width 4 does not.
    if (origin.x + size.width > width || origin.y + size.height > height || origin.z + size.depth > depth)
        return fmt::format("{}: the region ({}, {}, {}) + ({}, {}, {}) exceeds level {} of {}x{}x{}", what, origin.x,
                           origin.y, origin.z, size.width, size.height, size.depth, level, width, height, depth);
    // Has to be refused here, because MakeBufferImageCopy goes on to divide by the texel size.
    if (TexelSize(texture) == 0)
        return fmt::format("{}: pixel format {} cannot be copied", what, static_cast<NS::UInteger>(texture.mPixelFormat));
    return {};
}

// A buffer-texture copy in Vulkan's terms, after Metal's checks on the buffer side.
std::string MakeBufferImageCopy(const TextureImpl& texture, const BufferImpl& buffer, NS::UInteger offset,
                                NS::UInteger bytesPerRow, NS::UInteger bytesPerImage, NS::UInteger slice,
                                NS::UInteger level, MTL::Origin origin, MTL::Size size, const char* what,
                                vkcore::BufferImageCopy& copy)
{
    // Comes first, since the sums below rely on a texel size that is not zero.
    std::string problem = CheckRegion(texture, slice, level, origin, size, what);
    if (!problem.empty())
        return problem;
    const uint32_t texel = TexelSize(texture);
    // Rows may be padded, so bytesPerRow can exceed the texels copied but not fall short of them.
    // bytesPerImage counts only when more than one plane is copied; for a single plane it may be
    // anything, 0 included.
    if (offset % texel != 0 || bytesPerRow % texel != 0 || bytesPerRow < size.width * texel ||
        (size.depth > 1 && (bytesPerImage % bytesPerRow != 0 || bytesPerImage < bytesPerRow * size.height)))
        return fmt::format("{}: offset {}, bytes per row {} or bytes per image {} do not fit {}-byte texels", what, offset,
                           bytesPerRow, bytesPerImage, texel);
    const NS::UInteger rowsPerImage = size.depth > 1 ? bytesPerImage / bytesPerRow : size.height;
    // The last row needs only its texels, not its padding. For 4x3 texels of 4 bytes at 256 bytes
    // per row and offset 0 the end is 2 * 256 + 16 = 528, so a buffer of 528 bytes is enough where
    // three full rows would take 768.
    const NS::UInteger end = offset + (size.depth - 1) * rowsPerImage * bytesPerRow + (size.height - 1) * bytesPerRow +
                             size.width * texel;
    // Empty sizes are left out because the unsigned subtractions above wrap around at 0 and make
    // end meaningless.
    if (size.width && size.height && size.depth && end > buffer.mGpu->Size())
        return fmt::format("{}: the copy needs {} bytes of a buffer of {}", what, end, buffer.mGpu->Size());
    const bool is3D = texture.mType == MTL::TextureType3D;
    copy.mBufferOffset = offset;
    // Vulkan takes the row length in texels and the image height in rows, not bytes: 256 bytes per
    // row of 4-byte texels become 64.
    copy.mRowLength = static_cast<uint32_t>(bytesPerRow / texel);
    copy.mImageHeight = static_cast<uint32_t>(rowsPerImage);
    copy.mLevel = static_cast<uint32_t>(level);
    // Vulkan addresses the planes of a 3D image through the z offset, with the layer at 0; for
    // other textures the slice is the array layer.
    copy.mLayer = is3D ? 0 : static_cast<uint32_t>(slice);
    copy.mOrigin = {static_cast<int32_t>(origin.x), static_cast<int32_t>(origin.y), static_cast<int32_t>(origin.z)};
    copy.mExtent = {static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), static_cast<uint32_t>(size.depth)};
    return {};
}

// Vulkan does not accept a copy with a zero extent, so the texture copies return before recording
// one.
bool IsEmpty(MTL::Size size)
{
    return size.width == 0 || size.height == 0 || size.depth == 0;
}

} // namespace

void MTL::CommandEncoder::endEncoding()
{
    EncoderBase& encoder = Base(this);
    // A second endEncoding(), or one on an encoder that was refused when opened, has no effect.
    if (!encoder.mOpen)
        return;
    // Only a render encoder has a rendering scope to close in the list. After a failure it is left
    // alone, as the list of a failed command buffer is not submitted.
    if (dynamic_cast<RenderEncoderImpl*>(this) && !encoder.mBuffer->Failed())
        encoder.List().EndRendering();
    encoder.End();
}

// Called by End() when the command buffer does not retain its references. The plain pointer is
// cleared along with the reference that kept its object alive.
void ComputeEncoderImpl::DropReferences()
{
    mTable.Clear();
    mPipeline = nullptr;
    mPipelineRef = {};
}

MTL::Device* MTL::CommandEncoder::device() const { return Base(this).mBuffer->mQueue->mDevice.get(); }
NS::String* MTL::CommandEncoder::label() const { return Base(this).Label(); }
void MTL::CommandEncoder::setLabel(const NS::String* label) { Base(this).SetLabel(label); }

MTL::ComputeCommandEncoder* MTL::CommandBuffer::computeCommandEncoder()
{
    return OpenEncoder<ComputeEncoderImpl>(this, "computeCommandEncoder");
}

MTL::BlitCommandEncoder* MTL::CommandBuffer::blitCommandEncoder()
{
    return OpenEncoder<BlitEncoderImpl>(this, "blitCommandEncoder");
}

void MTL::ComputeCommandEncoder::setComputePipelineState(const ComputePipelineState* state)
{
    ComputeEncoderImpl& encoder = Impl(this);
    // Both members stand for the same object: mPipelineRef keeps it alive and mPipeline gives
    // access to its implementation type.
    encoder.mPipelineRef = Ref<ComputePipelineState>::Retain(state);
    encoder.mPipeline = const_cast<ComputePipelineStateImpl*>(static_cast<const ComputePipelineStateImpl*>(state));
    encoder.mBuffer->Use(encoder.mPipeline);
}

void MTL::ComputeCommandEncoder::setBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index)
{
    // Only the table changes here. It stays filled from one dispatch to the next, so a caller need
    // set only the arguments that differ.
    BindBuffer(Impl(this), Impl(this).mTable, buffer, offset, index);
}

void MTL::ComputeCommandEncoder::setBytes(const void* bytes, NS::UInteger length, NS::UInteger index)
{
    BindBytes(Impl(this), Impl(this).mTable, bytes, length, index);
}

void MTL::ComputeCommandEncoder::setTexture(const Texture* texture, NS::UInteger index)
{
    BindTexture(Impl(this), Impl(this).mTable, texture, index);
}

void MTL::ComputeCommandEncoder::setSamplerState(const SamplerState* sampler, NS::UInteger index)
{
    BindSampler(Impl(this), Impl(this).mTable, sampler, index);
}

// Makes all its checks before it touches the command list, so a refused dispatch leaves no command
// behind.
void MTL::ComputeCommandEncoder::dispatchThreadgroups(Size threadgroupsPerGrid, Size threadsPerThreadgroup)
{
    ComputeEncoderImpl& encoder = Impl(this);
    if (!encoder.Recording())
        return;
    ComputePipelineStateImpl* pipeline = encoder.mPipeline;
    if (!pipeline)
        return encoder.Fail("dispatch without a compute pipeline state");
    // The thread-group size is part of the compiled kernel here; Metal takes it per dispatch.
    const auto& threads = pipeline->mPipeline->Shader().ThreadsPerGroup();
    // All three sizes must match the kernel exactly: one compiled for (8, 8, 1) is refused with
    // (64, 1, 1), though both make 64 threads.
    if (threadsPerThreadgroup.width != threads[0] || threadsPerThreadgroup.height != threads[1] ||
        threadsPerThreadgroup.depth != threads[2])
        return encoder.Fail(fmt::format("kernel {} runs threadgroups of ({}, {}, {}) threads, dispatched with ({}, {}, {})",
                                        pipeline->mFunction->mName->utf8String(), threads[0], threads[1], threads[2],
                                        threadsPerThreadgroup.width, threadsPerThreadgroup.height,
                                        threadsPerThreadgroup.depth));
    // Metal takes larger grids; the Vulkan device under the stand-in does not split them.
    const uint32_t* most = pipeline->mCore->Limits().maxComputeWorkGroupCount;
    // Compared before the counts are narrowed, so the casts to uint32_t in the Dispatch call
    // cannot cut anything off.
    if (threadgroupsPerGrid.width > most[0] || threadgroupsPerGrid.height > most[1] || threadgroupsPerGrid.depth > most[2])
        return encoder.Fail(fmt::format("dispatchThreadgroups: ({}, {}, {}) threadgroups, more than the ({}, {}, {}) this "
                                        "device runs in one dispatch",
                                        threadgroupsPerGrid.width, threadgroupsPerGrid.height, threadgroupsPerGrid.depth,
                                        most[0], most[1], most[2]));
    std::vector<vkcore::DescriptorWrite> writes;
    // Reads the table as it stands now; arguments set afterwards affect only later dispatches. The
    // encoder has already been failed when this returns false.
    if (!ResolveArguments(encoder, *pipeline->mFunction.get(), encoder.mTable, writes))
        return;
    vkcore::CommandList& list = encoder.List();
    // No finer dependencies are worked out between commands, so each dispatch and copy puts a full
    // barrier between itself and the work before it.
    list.FullBarrier();
    list.BindComputePipeline(*pipeline->mPipeline);
    list.PushDescriptors(*pipeline->mPipeline, writes);
    list.Dispatch(static_cast<uint32_t>(threadgroupsPerGrid.width), static_cast<uint32_t>(threadgroupsPerGrid.height),
                  static_cast<uint32_t>(threadgroupsPerGrid.depth));
}

void MTL::BlitCommandEncoder::copyFromBuffer(const Buffer* sourceBuffer, NS::UInteger sourceOffset,
                                             NS::UInteger sourceBytesPerRow, NS::UInteger sourceBytesPerImage,
                                             Size sourceSize, const Texture* destinationTexture,
                                             NS::UInteger destinationSlice, NS::UInteger destinationLevel,
                                             Origin destinationOrigin)
{
    BlitEncoderImpl& encoder = Impl(this);
    if (!encoder.Recording())
        return;
    const auto& buffer = static_cast<const BufferImpl&>(*sourceBuffer);
    const auto& texture = static_cast<const TextureImpl&>(*destinationTexture);
    vkcore::BufferImageCopy copy;
    const std::string problem = MakeBufferImageCopy(texture, buffer, sourceOffset, sourceBytesPerRow, sourceBytesPerImage,
                                                    destinationSlice, destinationLevel, destinationOrigin, sourceSize,
                                                    "copyFromBuffer:toTexture:", copy);
    // The copy structure is filled in only when no problem is returned, so it must not be used
    // before this test.
    if (!problem.empty())
        return encoder.Fail(problem);
    // Tested after the checks, so an empty copy with a bad slice, level or offset is still
    // reported.
    if (IsEmpty(sourceSize))
        return;
    encoder.mBuffer->Use(&buffer);
    // The flag marks the texture as written, so that commit can spot another queue using it at the
    // same time.
    encoder.mBuffer->Use(&texture, true);
    encoder.List().FullBarrier();
    encoder.List().CopyBufferToImage(*buffer.mGpu, *texture.mImage, copy);
}

// Uses the same helper as the copy into a texture, with the roles turned round: offset, bytes per
// row and bytes per image now describe the destination, while slice, level and origin belong to
// the source.
void MTL::BlitCommandEncoder::copyFromTexture(const Texture* sourceTexture, NS::UInteger sourceSlice,
                                              NS::UInteger sourceLevel, Origin sourceOrigin, Size sourceSize,
                                              const Buffer* destinationBuffer, NS::UInteger destinationOffset,
                                              NS::UInteger destinationBytesPerRow, NS::UInteger destinationBytesPerImage)
{
    BlitEncoderImpl& encoder = Impl(this);
    if (!encoder.Recording())
        return;
    const auto& buffer = static_cast<const BufferImpl&>(*destinationBuffer);
    const auto& texture = static_cast<const TextureImpl&>(*sourceTexture);
    vkcore::BufferImageCopy copy;
    const std::string problem = MakeBufferImageCopy(texture, buffer, destinationOffset, destinationBytesPerRow,
                                                    destinationBytesPerImage, sourceSlice, sourceLevel, sourceOrigin,
                                                    sourceSize, "copyFromTexture:toBuffer:", copy);
    if (!problem.empty())
        return encoder.Fail(problem);
    if (IsEmpty(sourceSize))
        return;
    // Here the buffer is the side that is written and the texture is only read.
    encoder.mBuffer->Use(&buffer, true);
    encoder.mBuffer->Use(&texture);
    encoder.List().FullBarrier();
    encoder.List().CopyImageToBuffer(*texture.mImage, *buffer.mGpu, copy);
}

void MTL::BlitCommandEncoder::copyFromTexture(const Texture* sourceTexture, NS::UInteger sourceSlice,
                                              NS::UInteger sourceLevel, Origin sourceOrigin, Size sourceSize,
                                              const Texture* destinationTexture, NS::UInteger destinationSlice,
                                              NS::UInteger destinationLevel, Origin destinationOrigin)
{
    BlitEncoderImpl& encoder = Impl(this);
    if (!encoder.Recording())
        return;
    const auto& source = static_cast<const TextureImpl&>(*sourceTexture);
    const auto& destination = static_cast<const TextureImpl&>(*destinationTexture);
    // One size serves both sides, so it has to fit the source level and the destination level. The
    // destination is checked only if the source passes, which leaves the first problem as the
    // message.
    std::string problem = CheckRegion(source, sourceSlice, sourceLevel, sourceOrigin, sourceSize, "copyFromTexture (source)");
    if (problem.empty())
        problem = CheckRegion(destination, destinationSlice, destinationLevel, destinationOrigin, sourceSize,
                              "copyFromTexture (destination)");
    // Compares the bytes per texel rather than the formats themselves, so two different formats of
    // 4 bytes each can be copied into one another.
    if (problem.empty() && (TexelSize(source) != TexelSize(destination) || source.mSampleCount != destination.mSampleCount))
        problem = "copyFromTexture:toTexture: the textures' pixel formats or sample counts differ";
    if (!problem.empty())
        return encoder.Fail(problem);
    if (IsEmpty(sourceSize))
        return;
    encoder.mBuffer->Use(&source);
    encoder.mBuffer->Use(&destination, true);
    // The same rule as for buffer copies: a 3D texture uses layer 0 and finds its plane through
    // the origin's z.
    auto layer = [](const TextureImpl& texture, NS::UInteger slice) {
        return texture.mType == TextureType3D ? 0u : static_cast<uint32_t>(slice);
    };
    encoder.List().FullBarrier();
    encoder.List().CopyImage(*source.mImage, static_cast<uint32_t>(sourceLevel), layer(source, sourceSlice),
                             {static_cast<int32_t>(sourceOrigin.x), static_cast<int32_t>(sourceOrigin.y),
                              static_cast<int32_t>(sourceOrigin.z)},
                             *destination.mImage, static_cast<uint32_t>(destinationLevel),
                             layer(destination, destinationSlice),
                             {static_cast<int32_t>(destinationOrigin.x), static_cast<int32_t>(destinationOrigin.y),
                              static_cast<int32_t>(destinationOrigin.z)},
                             {static_cast<uint32_t>(sourceSize.width), static_cast<uint32_t>(sourceSize.height),
                              static_cast<uint32_t>(sourceSize.depth)});
}

void MTL::BlitCommandEncoder::copyFromBuffer(const Buffer* sourceBuffer, NS::UInteger sourceOffset,
                                             const Buffer* destinationBuffer, NS::UInteger destinationOffset,
                                             NS::UInteger size)
{
    BlitEncoderImpl& encoder = Impl(this);
    if (!encoder.Recording())
        return;
    const auto& source = static_cast<const BufferImpl&>(*sourceBuffer);
    const auto& destination = static_cast<const BufferImpl&>(*destinationBuffer);
    // Offsets and size must each be a multiple of 4: 6 bytes from offset 0 are refused, 8 bytes
    // from offset 4 are not.
    if (sourceOffset % 4 != 0 || destinationOffset % 4 != 0 || size % 4 != 0)
        return encoder.Fail(fmt::format("copyFromBuffer:toBuffer: offsets {} and {} and size {} must be multiples of 4",
                                        sourceOffset, destinationOffset, size));
    // A copy may end exactly at the end of a buffer: 16 bytes from offset 48 fit one of 64 bytes.
    if (sourceOffset + size > source.mGpu->Size() || destinationOffset + size > destination.mGpu->Size())
        return encoder.Fail(fmt::format("copyFromBuffer:toBuffer: {} bytes from {} into {} exceed a buffer ({} and {} bytes)",
                                        size, sourceOffset, destinationOffset, source.mGpu->Size(),
                                        destination.mGpu->Size()));
    encoder.mBuffer->Use(&source);
    encoder.mBuffer->Use(&destination, true);
    encoder.List().FullBarrier();
    encoder.List().CopyBuffer(*source.mGpu, sourceOffset, *destination.mGpu, destinationOffset, size);
}

void MTL::BlitCommandEncoder::synchronizeResource(const Resource* resource)
{
    BlitEncoderImpl& encoder = Impl(this);
    if (!encoder.Recording())
        return;
    // The cast gives null for a texture, and for a null resource as well, so both leave through
    // the test below.
    const auto* buffer = dynamic_cast<const BufferImpl*>(resource);
    if (!buffer || !buffer->mCpuCopy)
        return; // shared, private or texture: nothing to do
    // Counted as a write because the buffer's CPU copy is overwritten.
    encoder.mBuffer->Use(buffer, true);
    encoder.List().FullBarrier();
    // Copies the whole buffer from the GPU side to the CPU copy. The copy is only recorded here,
    // so the CPU sees the new contents once the command buffer has completed, not when this call
    // returns.
    encoder.List().CopyBuffer(*buffer->mGpu, 0, *buffer->mCpuCopy, 0, buffer->mGpu->Size());
}
