/*
 * Draws one texture over another in a single render pass. The constructor builds the root
 * signature, the pipelines and a one-entry descriptor range for each texture; Render points both
 * ranges at the textures it is given and records the pass into the caller's list. The sampler
 * range stays the caller's.
 */
#include "Brimlow/FillBackground.h"

using namespace qe::render;
using qe::UniquePtr;

FillBackgroundPass::FillBackgroundPass(Device& device)
    : mDevice(device), mObjects(device, "FillBackground"),
      mRenderTargets(device.GetCurrentThreadContext().mRenderTargetHeap->GetDescriptorRange(1)),
      mTextures(device.GetCurrentThreadContext().mResourceHeap->GetDescriptorRange(1))
{
    mObjects.mRootSignature->AddDescriptorTable({{DescriptorRangeType::TextureView, 1, 0}}, ShaderVisibility::Pixel);
    mObjects.mRootSignature->AddDescriptorTable({{DescriptorRangeType::SamplerView, 1, 1}}, ShaderVisibility::Pixel);
    // The draw covers the whole target, so its old contents need not be loaded.
    mObjects.MakePipelines(device, "FillBackground", {}, PrimitiveTopologyType::Triangle, LoadAction::DontCare);
}

void FillBackgroundPass::Render(CommandList& list, Texture& source, DescriptorRange& samplerRange, Texture& target)
{
    // The pipeline is chosen by the target's pixel format, which can differ from call to call.
    GraphicsPipelineState& pipeline = mObjects.mPipelines->CrateIfRequired(target.GetDescription().mFormat);
    mDevice.CreateRenderTargetView(*mRenderTargets, 0, target);
    mDevice.CreateTextureView(*mTextures, 0, source);
    RenderPassDescription pass;
    pass.mRenderTargets = pipeline.GetDescription().mRenderTargets;
    pass.mWidth = target.GetDescription().mWidth;
    pass.mHeight = target.GetDescription().mHeight;
    pass.mColorAttachments = mRenderTargets.get();
    UniquePtr<GraphicsCommandEncoder> encoder = list.CreateGraphicsCommandEncoder(pass);
    encoder->TextureTransitionBarrier(target, TextureState::RenderTarget);
    encoder->SetViewport({0.0f, 0.0f, static_cast<float>(pass.mWidth), static_cast<float>(pass.mHeight), 0.0f, 1.0f});
    encoder->SetScissorRects({0, 0, pass.mWidth, pass.mHeight});
    encoder->TextureTransitionBarrier(source, TextureState::PixelShaderResource);
    encoder->SetRootSignature(*mObjects.mRootSignature);
    // Tables 0 and 1 follow the order in which the constructor added them: texture, then sampler.
    encoder->SetRootDescriptorTable(0, *mTextures, 0);
    encoder->SetRootDescriptorTable(1, samplerRange, 0);
    encoder->SetPipelineState(pipeline);
    // Six vertices make two triangles, with no vertex buffer bound.
    encoder->Draw(PrimitiveTopology::TriangleList, 0, 6);
    encoder->EndEncoding();
}
