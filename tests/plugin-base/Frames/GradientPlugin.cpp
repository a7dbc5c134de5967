// The frame tests' effect: the real effect in every way except its drawing, which fills each tile
// with GradientColor at the layer position of every pixel (premultiplied, as a renderer draws),
// so that the frame's tiling, conversion and copies can be checked pixel by pixel.
#include "GradientPlugin.h"

#include "Plugin.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/DrawInfo.h"
#include "PluginBase/Identity.h"
#include "PluginBase/Render/Device.h"
#include "PluginBase/Render/Format.h"

#include <glm/gtc/packing.hpp>

#if BRIMLOW_FLAVOUR_METAL
#include "Metal/Metal.hpp"
#endif

#include <cmath>
#include <cstdlib>
#include <string>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace brimlow::test {

DrawObservation& LastDraw()
{
    static DrawObservation observation;
    return observation;
}

bool GpuCaptureInProgress()
{
#if BRIMLOW_FLAVOUR_METAL
    return MTL::CaptureManager::sharedCaptureManager()->isCapturing();
#else
    return false;
#endif
}

} // namespace brimlow::test

namespace {

using namespace qe::render;

// One texel of the format from four floats; the effect's formats are four 32-bit floats, four
// 16-bit floats or four 16-bit unsigned normalised channels.
void WriteTexel(uint8_t* destination, Format format, const std::array<float, 4>& color)
{
    if (format == Format::R32G32B32A32_FLOAT) {
        std::memcpy(destination, color.data(), 16);
        return;
    }
    uint16_t texel[4];
    for (size_t i = 0; i < 4; ++i)
        texel[i] = format == Format::R16G16B16A16_FLOAT ? glm::packHalf1x16(color[i])
                                                          : static_cast<uint16_t>(std::lround(color[i] * 65535.0f));
    std::memcpy(destination, texel, 8);
}

class GradientPlugin final : public Plugin {
public:
    qe::UniquePtr<CommandList> Draw(Device& device, const qe::DrawInfo& drawInfo, Texture& target) override
    {
        const qe::OutputInfo& output = drawInfo.mOutputInfo;
        // FRAMES_TEST_FAILING_TILE=X,Y makes the draw of the tile at that pivot fail;
        // FRAMES_TEST_GPU_FAILING_TILE=X,Y records a copy there that the GPU refuses.
        if (IsTileNamedBy("FRAMES_TEST_FAILING_TILE", output))
            QE_THROW(qe::kErrInternalStructDamaged, "Drawing the tile at ({}, {}) failed", output.mPivotX, output.mPivotY);
        const bool gpuFails = IsTileNamedBy("FRAMES_TEST_GPU_FAILING_TILE", output);
        const Format format = target.GetDescription().mFormat;
        const int32_t texelBytes = GetFormatSizeInBytes(format);
        // Rows as the back end copies them (tight on Metal, 256-byte aligned on Direct3D 12).
        const int32_t rowPitch = target.GetCopyableFootprint({}).mRowPitch;
        const Footprint footprint{output.mOutputWidth, output.mOutputHeight, rowPitch,
                                  rowPitch * output.mOutputHeight};
        auto texels = std::make_shared<qe::UniquePtr<Buffer>>(device.CreateBuffer(
            "GradientTexels", footprint.mTotalSize, ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None));
        auto* bytes = static_cast<uint8_t*>((*texels)->Map(0, 0));
        for (int32_t y = 0; y < output.mOutputHeight; ++y) {
            for (int32_t x = 0; x < output.mOutputWidth; ++x) {
                // The layer position at full resolution: the effect sees its downsample factors.
                const auto layerX = static_cast<int32_t>(std::lround((output.mPivotX + x) / output.mScaleX));
                const auto layerY = static_cast<int32_t>(std::lround((output.mPivotY + y) / output.mScaleY));
                std::array<float, 4> color = brimlow::test::GradientColor(layerX, layerY);
                for (size_t i = 0; i < 3; ++i)
                    color[i] *= color[3];
                WriteTexel(bytes + static_cast<size_t>(y) * footprint.mRowPitch + static_cast<size_t>(x) * texelBytes,
                           format, color);
            }
        }
        (*texels)->Unmap();

        Device::Context& context = device.GetCurrentThreadContext();
        brimlow::test::LastDraw() = {context.mDeviceCache == nullptr, brimlow::test::GpuCaptureInProgress()};
        qe::UniquePtr<CommandList> list = context.mCommandQueue->CreateCommandList("Gradient");
        // The frame appends its conversion pass to this list, which reads through the thread's heaps.
        list->SetDescriptorHeaps(*context.mResourceHeap, context.mSamplerHeap.get());
        qe::UniquePtr<CopyCommandEncoder> encoder = list->CreateCopyCommandEncoder();
        encoder->TextureTransitionBarrier(target, TextureState::CopyDest);
        encoder->CopyToTextureFromBuffer(target, {}, 0, 0, **texels, footprint, 0);
        encoder->TextureTransitionBarrier(target, TextureState::RenderTarget);
        if (gpuFails) {
            // All the texels into a buffer of one word: past its end.
            auto word = std::make_shared<qe::UniquePtr<Buffer>>(device.CreateBuffer(
                "OneWord", 4, ResourceHeapType::Default, BufferState::CopyDest, BufferFlags::None));
            encoder->CopyBuffer(**word, **texels);
            list->AddFinishedCallback([word] { word->reset(); });
        }
        encoder->EndEncoding();
        list->AddFinishedCallback([texels] { texels->reset(); });
        return list;
    }

protected:
    // FRAMES_TEST_DUMP_FOLDER holds the state dump, so that tests running at once never share one.
    std::filesystem::path GetRenderStateDumpFolder() const override
    {
        const char* folder = std::getenv("FRAMES_TEST_DUMP_FOLDER");
        return folder != nullptr ? std::filesystem::path(folder) : Plugin::GetRenderStateDumpFolder();
    }

private:
    // Whether the environment variable names the tile's pivot, as "X,Y".
    static bool IsTileNamedBy(const char* variable, const qe::OutputInfo& output)
    {
        const char* tile = std::getenv(variable);
        return tile != nullptr && std::to_string(output.mPivotX) + "," + std::to_string(output.mPivotY) == tile;
    }
};

} // namespace

namespace qe {

UniquePtr<PluginBase> CreatePlugin()
{
    return MakeUnique<GradientPlugin>();
}

} // namespace qe
