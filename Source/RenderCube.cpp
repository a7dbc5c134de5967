// The test cube: a draw through the library "RenderCube" that needs no splat and no model.
#include "Render.h"

#include <cstring>

using namespace qe::render;

namespace {

constexpr int32_t kCubeVertices = 36; // 12 triangles, no index buffer

// Makes the cube's objects on the thread's first draw, and its pipeline again when the target's
// format changes.
void MakeCubeObjects(Device& device, Cache::Cube& cube, Format format)
{
    // The library stands for the whole set: these objects do not depend on the target, so one
    // check covers them all.
    if (!cube.mLibrary) {
        cube.mLibrary = device.CreateShaderLibraryWithName("RenderCube");
        cube.mVertexShader = cube.mLibrary->GetShader(ShaderType::Vertex);
        cube.mPixelShader = cube.mLibrary->GetShader(ShaderType::Pixel);
        cube.mRootSignature = device.CreateRootSignature("RenderCube");
        // The only root parameter, hence index 0 when RenderCube binds the constants.
        cube.mRootSignature->AddConstantBufferView(0, ShaderVisibility::Vertex);
        cube.mRenderTargets = device.GetCurrentThreadContext().mRenderTargetHeap->GetDescriptorRange(1);
        // The matrix takes 64 bytes; the size is rounded up to the 256 that constant buffers are
        // aligned to. The upload heap lets the CPU write it through Map.
        cube.mConstants = device.CreateBuffer("RenderCubeConstants", 256, ResourceHeapType::Upload,
                                              BufferState::GenericRead, BufferFlags::None);
    }
    // On the first call there is no pipeline yet, and the test stops before reading its
    // description.
    if (cube.mPipeline && cube.mPipeline->GetDescription().mRenderTargets.mColorTargets[0].mFormat == format)
        return;
    GraphicsPipelineDescription description;
    description.mRootSignature = cube.mRootSignature.get();
    description.mVertexShader = cube.mVertexShader.get();
    description.mPixelShader = cube.mPixelShader.get();
    // The cube is closed and convex, so without back faces at most one face covers a pixel and no
    // depth buffer is needed. A viewProjection that mirrors one axis reverses the winding, and
    // with it which faces are dropped.
    description.mRasterizer.mCullMode = CullMode::Back;
    description.mRasterizer.mFrontFace = FrontFace::CounterClockwise;
    description.mRenderTargets.mNumColorTargets = 1;
    description.mRenderTargets.mColorTargets[0].mFormat = format;
    description.mRenderTargets.mColorTargets[0].mLoadAction = LoadAction::Clear;
    cube.mPipeline = device.CreateGraphicsPipelineState("RenderCube", description);
}

} // namespace

qe::UniquePtr<CommandList> RenderCube(Device& device, const glm::mat4& viewProjection, Texture& target)
{
    Cache::Cube& cube = GetCache(device).mCube;
    MakeCubeObjects(device, cube, target.GetDescription().mFormat);
    // The same buffer is overwritten on each call, as is the descriptor below. A list still
    // running from the previous call would read the new matrix, which is why it must have
    // finished.
    std::memcpy(cube.mConstants->Map(0, 0), &viewProjection, sizeof(viewProjection));
    cube.mConstants->Unmap();
    device.CreateRenderTargetView(*cube.mRenderTargets, 0, target);

    Device::Context& context = device.GetCurrentThreadContext();
    qe::UniquePtr<CommandList> list = context.mCommandQueue->CreateCommandList("RenderCube");
    list->SetDescriptorHeaps(*context.mResourceHeap, context.mSamplerHeap.get());
    RenderPassDescription pass;
    // Copied from the pipeline so that pass and pipeline agree on the format; the clear of the
    // target comes along with it.
    pass.mRenderTargets = cube.mPipeline->GetDescription().mRenderTargets;
    pass.mWidth = target.GetDescription().mWidth;
    pass.mHeight = target.GetDescription().mHeight;
    pass.mColorAttachments = cube.mRenderTargets.get();
    qe::UniquePtr<GraphicsCommandEncoder> encoder = list->CreateGraphicsCommandEncoder(pass);
    encoder->TextureTransitionBarrier(target, TextureState::RenderTarget);
    encoder->SetViewport({0.0f, 0.0f, static_cast<float>(pass.mWidth), static_cast<float>(pass.mHeight), 0.0f, 1.0f});
    encoder->SetScissorRects({0, 0, pass.mWidth, pass.mHeight});
    encoder->SetRootSignature(*cube.mRootSignature);
    encoder->SetRootConstantBufferView(0, *cube.mConstants, 0);
    encoder->SetPipelineState(*cube.mPipeline);
    // No vertex buffer is bound, so the vertex shader has to derive each corner from its vertex
    // index.
    encoder->Draw(PrimitiveTopology::TriangleList, 0, kCubeVertices);
    encoder->EndEncoding();
    return list;
}
