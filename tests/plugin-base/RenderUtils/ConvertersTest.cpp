/*
 * Draws a small float texture through the converter shaders and compares the output texels with
 * values worked out by hand. Convert does the GPU work: it builds the pipeline, draws one quad
 * into a new target, copies that to a readback buffer and returns the floats. The test calls it
 * once for the plain copy and once for the division by alpha.
 */
#include "PluginBase/Render/MultiformatGraphicsPipelineState.h"
#include "plugin-base/Render/GpuRenderTest.h"

namespace {

using namespace qe::render;

class ConvertersTest : public brimlow::test::GpuRenderTest {
protected:
    // Draws `source` through the converter library into a new RGBA32F target of the tile's size
    // and returns the target's texels.
    std::vector<float> Convert(const char* libraryName, Texture& source, int32_t width, int32_t height)
    {
        Device& device = GetDevice();
        Device::Context& context = device.GetCurrentThreadContext();
        qe::UniquePtr<ShaderLibrary> library = device.CreateShaderLibraryWithName(libraryName);
        qe::UniquePtr<Shader> vertex = library->GetShader(ShaderType::Vertex);
        qe::UniquePtr<Shader> pixel = library->GetShader(ShaderType::Pixel);
        qe::UniquePtr<RootSignature> signature = device.CreateRootSignature(libraryName);
        // Parameter 0 holds the two size constants and parameter 1 the source texture's table; the
        // encoder's calls below rely on this order.
        signature->AddConstants(2, 0, ShaderVisibility::All);
        signature->AddDescriptorTable({{DescriptorRangeType::TextureView, 1, 0}}, ShaderVisibility::Pixel);
        GraphicsPipelineDescription description;
        description.mRootSignature = signature.get();
        description.mVertexShader = vertex.get();
        description.mPixelShader = pixel.get();
        description.mRenderTargets.mNumColorTargets = 1;
        // The description leaves the colour format open. The concrete pipeline is requested
        // further down with the target's format, which must agree with the render pass.
        MultiformatGraphicsPipelineState pipelines(device, libraryName, description);

        TextureDescription targetDescription;
        targetDescription.mFormat = Format::R32G32B32A32_FLOAT;
        targetDescription.mWidth = width;
        targetDescription.mHeight = height;
        targetDescription.mFlags = TextureFlags::RenderTarget;
        qe::UniquePtr<Texture> target =
            device.CreateTexture("Output", targetDescription, ResourceHeapType::Default, TextureState::RenderTarget);
        qe::UniquePtr<DescriptorRange> targetView = context.mRenderTargetHeap->GetDescriptorRange(1);
        device.CreateRenderTargetView(*targetView, 0, *target);
        qe::UniquePtr<DescriptorRange> sourceView = context.mResourceHeap->GetDescriptorRange(1);
        device.CreateTextureView(*sourceView, 0, source);
        const Footprint footprint = target->GetCopyableFootprint({});
        qe::UniquePtr<Buffer> readback = device.CreateBuffer("Readback", footprint.mTotalSize, ResourceHeapType::Readback,
                                                             BufferState::CopyDest, BufferFlags::DenyShaderResource);

        RenderPassDescription pass;
        pass.mRenderTargets.mNumColorTargets = 1;
        // The old contents need no clear or load, since the quad is meant to cover the whole
        // target.
        pass.mRenderTargets.mColorTargets[0] = {Format::R32G32B32A32_FLOAT, LoadAction::DontCare, {}};
        pass.mWidth = width;
        pass.mHeight = height;
        pass.mColorAttachments = targetView.get();
        qe::UniquePtr<CommandList> list = context.mCommandQueue->CreateCommandList("Convert");
        // The heaps must be bound on the list before the encoder sets a descriptor table that
        // points into them.
        list->SetDescriptorHeaps(*context.mResourceHeap, context.mSamplerHeap.get());
        {
            // The inner scope destroys this encoder before the list creates the copy encoder.
            qe::UniquePtr<GraphicsCommandEncoder> encoder = list->CreateGraphicsCommandEncoder(pass);
            encoder->TextureTransitionBarrier(*target, TextureState::RenderTarget);
            // The source has to be in the shader resource state before the pixel shader samples
            // it.
            encoder->TextureTransitionBarrier(source, TextureState::ShaderResource);
            encoder->SetViewport({0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1});
            encoder->SetScissorRects({0, 0, width, height});
            encoder->SetRootSignature(*signature);
            const float size[2] = {static_cast<float>(width), static_cast<float>(height)};
            encoder->SetRoot32BitConstants(0, 2, size);
            encoder->SetRootDescriptorTable(1, *sourceView, 0);
            encoder->SetPipelineState(pipelines.CrateIfRequired(Format::R32G32B32A32_FLOAT));
            // Four strip vertices make the two triangles of one quad. No vertex buffer is bound,
            // so the shader has to produce the corners itself.
            encoder->Draw(PrimitiveTopology::TriangleStrip, 0, 4);
            encoder->EndEncoding();
        }
        {
            qe::UniquePtr<CopyCommandEncoder> encoder = list->CreateCopyCommandEncoder();
            // The target was just drawn to and must change to the copy source state before it can
            // be copied out.
            encoder->TextureTransitionBarrier(*target, TextureState::CopySource);
            encoder->CopyToBufferFromTexture(*readback, 0, *target, {});
            encoder->EndEncoding();
        }
        // Mapping the readback buffer makes sense after this wait, when the copy has finished on
        // the GPU.
        context.mCommandQueue->ExecuteAndWait(*list);
        std::vector<float> texels(static_cast<size_t>(width * height * 4));
        // The texels are taken as one unbroken run, which suits the single-row tile used here: 3 *
        // 1 * 4 floats, or 48 bytes. A taller tile would need rows without padding.
        std::memcpy(texels.data(), readback->Map(0, 0), texels.size() * sizeof(float));
        readback->Unmap();
        return texels;
    }
};

TEST_F(ConvertersTest, CopyAndUnmultiplyTheDrawingTarget)
{
    // Premultiplied texels, the last with alpha 0; the source is larger than the tile.
    constexpr int32_t kWidth = 3, kHeight = 1;
    // The fourth texel lies outside the tile of 3, so a 9 in the output would mean that the source
    // was stretched or shifted.
    const std::vector<float> texels = {0.2f, 0.1f, 0.4f, 0.5f, 1.0f, 0.25f, 0.0f, 1.0f, 0.3f, 0.2f, 0.1f, 0.0f,
                                       9.0f, 9.0f, 9.0f, 9.0f};
    qe::UniquePtr<Texture> source = MakeTexture(Format::R32G32B32A32_FLOAT, 4, 1, texels.data());
    // A plain copy does no arithmetic on 32-bit floats, so the comparison is exact.
    EXPECT_EQ(Convert("ConvertNone", *source, kWidth, kHeight),
              std::vector<float>(texels.begin(), texels.begin() + kWidth * 4));
    // Colour divided by alpha: 0.2 / 0.5 = 0.4, 0.1 / 0.5 = 0.2 and 0.4 / 0.5 = 0.8. Alpha 1
    // changes nothing, and alpha 0 has to give zeros instead of a division by zero.
    const std::vector<float> unmultiplied = {0.4f, 0.2f, 0.8f, 0.5f, 1.0f, 0.25f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const std::vector<float> actual = Convert("ConvertUnmultiply", *source, kWidth, kHeight);
    // A fatal check, because the loop below indexes both vectors by the same count.
    ASSERT_EQ(actual.size(), unmultiplied.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], unmultiplied[i], 1e-6f) << i;
}

} // namespace
