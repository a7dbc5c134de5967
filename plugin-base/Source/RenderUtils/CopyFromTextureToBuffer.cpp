/*
 * Copies a region of a texture into CPU memory, using a compute shader to convert the pixels to
 * the requested channel layout, format and color space. The expected order is
 * CreateTmpBufferIfRequired, CopyFromTexture, PrepareToReadback, then ReadbackToPtr once the GPU
 * has run the command list. Data goes from the texture to a GPU staging buffer, from there to a
 * readback buffer, and finally to the caller's pointer. Both buffers belong to the object and are
 * reused between copies, so a second copy overwrites the first one's result.
 */
#include "PluginBase/RenderUtils/CopyFromTextureToBuffer.h"

#include "PluginBase/AE/Exception.h"

#include <array>
#include <cstring>

namespace qe {

using namespace render;

namespace {

constexpr int32_t kConstantBufferSize = 256;

// The seven constants at the start of the constant buffer, in this order.
struct CopyConstants {
    // Copied to the GPU byte for byte, so the order and 32-bit size of these fields must match
    // what the kernels declare. Seven fields take 28 bytes of the 256 allocated.
    int32_t mWidth, mHeight, mSrcX, mSrcY, mDstX, mDstY, mRowPitch;
};

} // namespace

CopyFromTextureToBuffer::CopyFromTextureToBuffer(Device& device, std::string name)
    : mDevice(device), mName(std::move(name))
{
    mRootSignature = mDevice.CreateRootSignature(mName);
    // The order of these three calls gives the root slots 0, 1 and 2 that CopyFromTexture binds
    // to. The buffer view's argument of 1 is not its slot, which is 2.
    mRootSignature->AddConstantBufferView(0, ShaderVisibility::All);
    mRootSignature->AddDescriptorTable({{DescriptorRangeType::TextureView, 1, 0}}, ShaderVisibility::All);
    mRootSignature->AddUnorderedAccessBufferView(1, ShaderVisibility::All);
    mTextureRange = mDevice.GetCurrentThreadContext().mResourceHeap->GetDescriptorRange(1);
    mConstants = mDevice.CreateBuffer(mName + "Constants", kConstantBufferSize, ResourceHeapType::Upload,
                                      BufferState::GenericRead, BufferFlags::None);
}

void CopyFromTextureToBuffer::CreateTmpBufferIfRequired(const Footprint& footprint)
{
    // The kernels write whole 32-bit words, and buffer copies move whole words: a total that is
    // not a multiple of 4 still gets its last word.
    const int32_t size = (footprint.mTotalSize + 3) & ~int32_t{3};
    // The buffers grow but never shrink. A total of 1001 bytes is rounded to 1004, and a staging
    // buffer of 4096 bytes would be kept for it.
    if (!mStaging || mStaging->GetSize() < size)
        mStaging = mDevice.CreateBuffer(mName + "RW", size, ResourceHeapType::Default, BufferState::Common,
                                        BufferFlags::AllowUnorderedAccess);
    // Measured against the staging buffer, not the requested size, because PrepareToReadback
    // copies the staging buffer without giving a size and the readback buffer must hold all of it.
    if (!mReadback || mReadback->GetSize() < mStaging->GetSize())
        mReadback = mDevice.CreateBuffer(mName + "Readback", mStaging->GetSize(), ResourceHeapType::Readback,
                                         BufferState::CopyDest, BufferFlags::DenyShaderResource);
}

// Builds the name under which the kernel's shader library is looked up: U8, RGBA and SRGB give
// "CopyU8SRGBA". Alpha has no color curve, so it gives "CopyU8Alpha" for either color space. The
// tables are indexed by enum value, so their order must follow the enums; the unsigned casts let
// one comparison also catch negative values.
std::string CopyFromTextureToBuffer::GetKernelName(PixelChannels channels, ChannelFormat format, ColorSpace colorSpace)
{
    static constexpr std::array<const char*, 5> kFormats = {"U8", "U16", "I16", "F16", "F32"};
    static constexpr std::array<const char*, 4> kChannels = {"RGBA", "RGB", "Alpha", "ARGB"};
    const auto formatIndex = static_cast<uint32_t>(format);
    const auto channelsIndex = static_cast<uint32_t>(channels);
    if (formatIndex >= kFormats.size())
        QE_THROW(kErrInternalStructDamaged, "Unknown ChannelFormat of {}", static_cast<int32_t>(format));
    if (channelsIndex >= kChannels.size())
        QE_THROW(kErrInternalStructDamaged, "Unknown PixelChannels of {}", static_cast<int32_t>(channels));
    const bool srgb = colorSpace == ColorSpace::SRGB && channels != PixelChannels::Alpha;
    return std::string("Copy") + kFormats[formatIndex] + (srgb ? "S" : "") + kChannels[channelsIndex];
}

// Pixels times bytes per channel comes to 4 for every format, so even a single-channel layout
// gives each thread at least one whole 32-bit word to write, and no two threads share a word.
int32_t CopyFromTextureToBuffer::GetPixelsPerThread(ChannelFormat format)
{
    switch (format) {
    case ChannelFormat::U8: return 4;
    case ChannelFormat::U16:
    case ChannelFormat::I16:
    case ChannelFormat::F16: return 2;
    case ChannelFormat::F32: return 1;
    }
    QE_THROW(kErrInternalStructDamaged, "Unknown ChannelFormat of {}", static_cast<int32_t>(format));
}

// Returns three group counts followed by three group sizes. For U8 at 100 by 20, threadsX is 8 / 4
// = 2, so the result is 50, 3, 1 and 2, 8, 1. For F32 at the same size threadsX is 8 and x needs
// 13 groups. The group sizes must match those the kernels are written for.
std::array<int32_t, 6> CopyFromTextureToBuffer::GetDispatch(ChannelFormat format, int32_t width, int32_t height)
{
    // The group count in x covers the region's width in threads, not in pixels: groups past the
    // region's end find nothing to do (each thread converts several pixels).
    const int32_t threadsX = 8 / GetPixelsPerThread(format);
    const int32_t threadsY = 8;
    return {(width + threadsX - 1) / threadsX, (height + threadsY - 1) / threadsY, 1, threadsX, threadsY, 1};
}

CopyFromTextureToBuffer::ComputeShader& CopyFromTextureToBuffer::GetShader(PixelChannels channels, ChannelFormat format,
                                                                           ColorSpace colorSpace)
{
    const auto key = std::make_tuple(channels, format, colorSpace);
    if (const auto it = mKernels.find(key); it != mKernels.end())
        return it->second;
    const std::string name = GetKernelName(channels, format, colorSpace);
    // Cached only after the library, shader and pipeline have all been created, so a throw on the
    // way leaves no partial entry and the next call tries again.
    ComputeShader kernel;
    kernel.mLibrary = mDevice.CreateShaderLibraryWithName(name);
    kernel.mShader = kernel.mLibrary->GetShader(ShaderType::Compute);
    kernel.mPipelineState = mDevice.CreateComputePipelineState(name, {mRootSignature.get(), kernel.mShader.get(), 0});
    return mKernels.emplace(key, std::move(kernel)).first->second;
}

void CopyFromTextureToBuffer::CopyFromTexture(CommandList& commandList, const Footprint& footprint,
                                              PixelChannels channels, ChannelFormat format, ColorSpace colorSpace,
                                              int32_t dstX, int32_t dstY, Texture& texture, int32_t srcX, int32_t srcY,
                                              int32_t width, int32_t height, bool restoreState,
                                              TextureState restoredState)
{
    // Validated before anything is recorded.
    ComputeShader& kernel = GetShader(channels, format, colorSpace);
    // mStaging is dereferenced from here on, so CreateTmpBufferIfRequired must already have run
    // with a footprint that covers the destination region.
    UniquePtr<ComputeCommandEncoder> encoder = commandList.CreateComputeCommandEncoder();
    encoder->TextureTransitionBarrier(texture, TextureState::ShaderResource);
    encoder->BufferTransitionBarrier(*mStaging, BufferState::UnorderedAccess);

    const CopyConstants constants{width, height, srcX, srcY, dstX, dstY, footprint.mRowPitch};
    std::memcpy(mConstants->Map(0, 0), &constants, sizeof(constants));
    mConstants->Unmap();

    encoder->SetPipelineState(*kernel.mPipelineState);
    encoder->SetRootSignature(*mRootSignature);
    encoder->SetRootConstantBufferView(0, *mConstants, 0);
    // Slot 0 of the range is rewritten with this texture's view on each call, before the table
    // that exposes it to the kernel is bound.
    mDevice.CreateTextureView(*mTextureRange, 0, texture);
    encoder->SetRootDescriptorTable(1, *mTextureRange, 0);
    encoder->SetRootUnorderedAccessBufferView(2, *mStaging, 0);

    const std::array<int32_t, 6> dispatch = GetDispatch(format, width, height);
    encoder->Dispatch(dispatch[0], dispatch[1], dispatch[2], dispatch[3], dispatch[4], dispatch[5]);
    // Without restoreState the texture is left in the ShaderResource state, and the caller has to
    // account for that.
    if (restoreState)
        encoder->TextureTransitionBarrier(texture, restoredState);
    encoder->EndEncoding();
}

// Recorded after the dispatch, since it copies what the kernel wrote. It leaves the staging buffer
// as a copy source; the next CopyFromTexture moves it back to unordered access.
void CopyFromTextureToBuffer::PrepareToReadback(CommandList& commandList)
{
    UniquePtr<CopyCommandEncoder> encoder = commandList.CreateCopyCommandEncoder();
    encoder->BufferTransitionBarrier(*mStaging, BufferState::CopySource);
    encoder->CopyBuffer(*mReadback, *mStaging);
    encoder->EndEncoding();
}

// Call this only after the GPU has finished the recorded copy. It copies the exact total, not the
// rounded buffer size: for 1001 bytes the buffers hold 1004, yet the destination needs room for
// just 1001.
void CopyFromTextureToBuffer::ReadbackToPtr(const Footprint& footprint, void* destination)
{
    std::memcpy(destination, mReadback->Map(0, 0), static_cast<size_t>(footprint.mTotalSize));
    mReadback->Unmap();
}

} // namespace qe
