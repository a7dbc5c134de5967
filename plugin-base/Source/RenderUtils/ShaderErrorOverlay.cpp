/*
 * Records a command list that draws the text of a shader error over a render target and keeps the
 * picture already there. The render target view and the font are made on first use and stay in the
 * device's plugin cache for later calls. A first encoder moves the target into the render target
 * state, then the font draws with the same list and pass description. The list is returned without
 * being executed, so the caller has to submit it.
 */
#include "PluginBase/RenderUtils/ShaderErrorOverlay.h"

#include "PluginBase/DrawInfo.h"
#include "PluginBase/Render/Device.h"
#include "PluginBase/Render/DeviceCaches.h"

namespace qe {

UniquePtr<render::CommandList> DrawShaderCompilationError(render::Device& device, const DrawInfo& drawInfo,
                                                          render::Texture& target, std::string_view text)
{
    using namespace render;
    Device::Context& context = device.GetCurrentThreadContext();
    PluginBaseCache& cache = device.GetPluginBaseCache();
    if (!cache.mPluginRenderTargetView)
        cache.mPluginRenderTargetView = context.mRenderTargetHeap->GetDescriptorRange(1);
    // The cached range has one slot, rewritten on each call because the target can differ from the
    // last one.
    device.CreateRenderTargetView(*cache.mPluginRenderTargetView, 0, target);
    if (!cache.mErrorFont)
        cache.mErrorFont = device.CreateSystemFont(*context.mResourceHeap, *context.mSamplerHeap, "Courier", 36, 1024);

    UniquePtr<CommandList> list = context.mCommandQueue->CreateCommandList("ShaderErrorCommandList");
    list->SetDescriptorHeaps(*context.mResourceHeap, context.mSamplerHeap.get());

    const TextureDescription& description = target.GetDescription();
    RenderPassDescription pass;
    pass.mRenderTargets.mNumColorTargets = 1;
    pass.mRenderTargets.mColorTargets[0].mFormat = description.mFormat;
    // Load keeps the pixels drawn so far; a clear would wipe the picture under the text.
    pass.mRenderTargets.mColorTargets[0].mLoadAction = LoadAction::Load;
    pass.mWidth = description.mWidth;
    pass.mHeight = description.mHeight;
    pass.mColorAttachments = cache.mPluginRenderTargetView.get();

    UniquePtr<GraphicsCommandEncoder> encoder = list->CreateGraphicsCommandEncoder(pass);
    encoder->TextureTransitionBarrier(target, TextureState::RenderTarget);
    // Depth 0 to 1: the pass has no depth target, and Metal and Vulkan refuse a range below 0.
    encoder->SetViewport({0.0f, 0.0f, float(pass.mWidth), float(pass.mHeight), 0.0f, 1.0f});
    encoder->SetScissorRects({0, 0, pass.mWidth, pass.mHeight});
    encoder->EndEncoding();
    encoder.reset();

    static constexpr float kColour[4] = {1.0f, 0.7f, 0.7f, 1.0f};
    // The last argument is the output width less 40, twice the 20 given as first coordinate: 1920
    // gives 1880.
    cache.mErrorFont->DrawString(*list, pass, text, 20, 40, kColour, drawInfo.mOutputInfo.mOutputWidth - 40);
    return list;
}

} // namespace qe
