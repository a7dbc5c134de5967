#pragma once

#include "PluginBase/PixelLayout.h"
#include "PluginBase/Render/Device.h"

#include <array>
#include <map>
#include <string>
#include <tuple>

namespace qe {

// Converts regions of rendered textures on the GPU into the host's pixel layout, each into its
// place in one staging buffer that covers the whole output, then reads the whole buffer back
// with one copy. One object per device and thread (the frame keeps it in its cache); no locks.
class CopyFromTextureToBuffer {
public:
    struct ComputeShader {
        UniquePtr<render::ShaderLibrary> mLibrary;
        UniquePtr<render::Shader> mShader;
        UniquePtr<render::ComputePipelineState> mPipelineState;
    };

    // Takes one descriptor from the calling thread's resource heap.
    CopyFromTextureToBuffer(render::Device& device, std::string name);

    // Grows the staging and read-back buffers to the footprint's total size, rounded up to whole
    // 32-bit words; large enough ones stay.
    // Call only between frames, once the lists that used the buffers have finished.
    void CreateTmpBufferIfRequired(const render::Footprint& footprint);

    // The kernel of the layout ("Copy{format}[S]{channels}"), made on first use. Throws
    // qe::Exception 512 "Unknown ChannelFormat of {}" or "Unknown PixelChannels of {}".
    ComputeShader& GetShader(PixelChannels channels, ChannelFormat format, ColorSpace colorSpace);

    // Records the conversion of the width x height region at (srcX, srcY) of the texture into the
    // staging buffer at (dstX, dstY) of the footprint's layout. The caller executes the list.
    void CopyFromTexture(render::CommandList& commandList, const render::Footprint& footprint, PixelChannels channels,
                         ChannelFormat format, ColorSpace colorSpace, int32_t dstX, int32_t dstY,
                         render::Texture& texture, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                         bool restoreState, render::TextureState restoredState);
    // Records the copy of the whole staging buffer into the read-back buffer.
    void PrepareToReadback(render::CommandList& commandList);
    // After the list with PrepareToReadback has finished: the footprint's total size in bytes.
    void ReadbackToPtr(const render::Footprint& footprint, void* destination);

    // The name of the kernel for a layout; throws as GetShader does.
    static std::string GetKernelName(PixelChannels channels, ChannelFormat format, ColorSpace colorSpace);
    // Pixels one kernel thread converts: whole 32-bit words of output per thread.
    static int32_t GetPixelsPerThread(ChannelFormat format);

    // Groups x, y, z and threads per group x, y, z of the conversion of a width x height region.
    static std::array<int32_t, 6> GetDispatch(ChannelFormat format, int32_t width, int32_t height);

    render::Buffer* GetStagingBuffer() const { return mStaging.get(); }
    render::Buffer* GetReadbackBuffer() const { return mReadback.get(); }

private:
    render::Device& mDevice;
    std::string mName;
    UniquePtr<render::RootSignature> mRootSignature;
    UniquePtr<render::Buffer> mStaging;
    UniquePtr<render::Buffer> mReadback;
    UniquePtr<render::Buffer> mConstants;
    UniquePtr<render::DescriptorRange> mTextureRange;
    std::map<std::tuple<PixelChannels, ChannelFormat, ColorSpace>, ComputeShader> mKernels;
};

} // namespace qe
