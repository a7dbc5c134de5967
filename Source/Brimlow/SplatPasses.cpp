/*
 * Records the draw passes for splats, their boxes and the helper shapes into a command list. Each
 * pass owns RenderObjects, which hold its shaders, root signature and pipelines; the root
 * parameters are added first and MakePipelines follows. A Render call opens its encoder through
 * BeginPass, binds buffers by root parameter index, draws instances and ends the encoder itself.
 * The splat pass clears the target while the others load it, so it has to come first for boxes and
 * shapes to stay visible.
 */
#include "Brimlow/SplatPasses.h"

#include "PluginBase/Parameters/PackedParameters.h"

#include <algorithm>
#include <cstring>

using namespace qe::render;
using qe::UniquePtr;

// Both shaders are taken from mLibrary, so the class must declare mLibrary ahead of them: members
// are initialized in declaration order.
RenderObjects::RenderObjects(Device& device, const std::string& name)
    : mLibrary(device.CreateShaderLibraryWithName(name)), mVertexShader(mLibrary->GetShader(ShaderType::Vertex)),
      mPixelShader(mLibrary->GetShader(ShaderType::Pixel)), mRootSignature(device.CreateRootSignature(name))
{
}

void RenderObjects::MakePipelines(Device& device, const std::string& name, const BlendDescription& blend,
                                  PrimitiveTopologyType topology, LoadAction load)
{
    GraphicsPipelineDescription description;
    description.mRootSignature = mRootSignature.get();
    description.mVertexShader = mVertexShader.get();
    description.mPixelShader = mPixelShader.get();
    description.mBlend = blend;
    description.mPrimitiveTopologyType = topology;
    description.mRenderTargets.mNumColorTargets = 1;
    // This load action also decides how the pass starts, because BeginPass copies the render
    // target description from the pipeline. The target format is left open here and supplied per
    // target through CrateIfRequired.
    description.mRenderTargets.mColorTargets[0].mLoadAction = load;
    mPipelines = qe::MakeUnique<MultiformatGraphicsPipelineState>(device, name, description);
}

namespace {

// Each new fragment goes under what the target holds: nearest splats are drawn first.
BlendDescription UnderBlend()
{
    BlendDescription blend;
    blend.mEnabled = true;
    // The fragment is scaled by 1 - target alpha and the target is kept whole. Over a target alpha
    // of 0.6, a fragment of alpha 0.5 adds 0.4 * 0.5 and gives 0.8; at target alpha 1 nothing is
    // added. Source colour is not multiplied by its own alpha here, so the blend suits colour that
    // already is.
    blend.mSrcColor = blend.mSrcAlpha = Blend::InvDestAlpha;
    blend.mDstColor = blend.mDstAlpha = Blend::One;
    return blend;
}

void AddSplatQuadRoot(RootSignature& root)
{
    // The order of these calls fixes the root parameter indices the Render methods use: 0 for the
    // order buffer, 1 for the view data and 2 for the four values of TextureConstants.
    root.AddShaderResourceBufferView(7, ShaderVisibility::All);
    root.AddShaderResourceBufferView(8, ShaderVisibility::All);
    root.AddConstants(4, 9, ShaderVisibility::All);
}

UniquePtr<GraphicsCommandEncoder> BeginPass(Device& device, CommandList& list, RenderObjects& objects,
                                            DescriptorRange& renderTargets, Texture& target, const Viewport& viewport)
{
    GraphicsPipelineState& pipeline = objects.mPipelines->CrateIfRequired(target.GetDescription().mFormat);
    // Slot 0 of the caller's range is rewritten for each pass, so a range of one descriptor is
    // enough. The pass and scissor cover the whole target, while the viewport comes from the
    // caller, who must also call EndEncoding.
    device.CreateRenderTargetView(renderTargets, 0, target);
    RenderPassDescription pass;
    pass.mRenderTargets = pipeline.GetDescription().mRenderTargets;
    pass.mWidth = target.GetDescription().mWidth;
    pass.mHeight = target.GetDescription().mHeight;
    pass.mColorAttachments = &renderTargets;
    UniquePtr<GraphicsCommandEncoder> encoder = list.CreateGraphicsCommandEncoder(pass);
    encoder->TextureTransitionBarrier(target, TextureState::RenderTarget);
    encoder->SetViewport(viewport);
    encoder->SetScissorRects({0, 0, pass.mWidth, pass.mHeight});
    return encoder;
}

Viewport OutputViewport(const qe::DrawInfo& info)
{
    return {0.0f, 0.0f, static_cast<float>(info.mOutputInfo.mOutputWidth),
            static_cast<float>(info.mOutputInfo.mOutputHeight), 0.0f, 1.0f};
}

} // namespace

TextureConstants MakeTextureConstants(const qe::DrawInfo& info, int32_t count)
{
    const qe::PackedParameters::PackedStruct common = info.mPackedParameters->GetStructInfoByName("CommonCpp", 256);
    const int32_t start = common.ReadAt<int32_t>(24);
    const int32_t wanted = common.ReadAt<int32_t>(28);
    // Clamps the start into the valid instances. With count 1000, a start of 900 and 500 wanted
    // give first 900 and drawn 100; a start of 2000 gives first 999 and drawn 1. With count 0 the
    // inner min is negative, the max lifts it to 0, and drawn is 0.
    const int32_t first = std::max(std::min(start, count - 1), 0);
    const int32_t remaining = count - first;
    // A count of 0 (what the release packs carry) draws every splat instance, like -1.
    const int32_t drawn = wanted <= 0 || wanted > remaining ? remaining : wanted;
    return {static_cast<float>(info.mOutputInfo.mOutputWidth), static_cast<float>(info.mOutputInfo.mOutputHeight),
            first, drawn};
}

RenderSplatsPass::RenderSplatsPass(Device& device)
    : mDevice(device), mObjects(device, "RenderGaussianSplats"),
      mRenderTargets(device.GetCurrentThreadContext().mRenderTargetHeap->GetDescriptorRange(1))
{
    AddSplatQuadRoot(*mObjects.mRootSignature);
    // UnderBlend weighs by target alpha, so content left from before would hide the splats; hence
    // the clear.
    mObjects.MakePipelines(device, "RenderGaussianSplats", UnderBlend(), PrimitiveTopologyType::Triangle, LoadAction::Clear);
}

void RenderSplatsPass::Render(CommandList& list, ::Buffer& order, ::Buffer& viewData, ::Buffer& indices, int32_t count,
                              const qe::DrawInfo& info, Texture& target)
{
    const TextureConstants constants = MakeTextureConstants(info, count);
    UniquePtr<GraphicsCommandEncoder> encoder =
        BeginPass(mDevice, list, mObjects, *mRenderTargets, target, OutputViewport(info));
    // With no splats the pass is still begun and ended, so the target is cleared all the same.
    if (count > 0) {
        encoder->BufferTransitionBarrier(order.GetBuffer(), BufferState::Common);
        encoder->BufferTransitionBarrier(viewData.GetBuffer(), BufferState::Common);
        encoder->SetRootSignature(*mObjects.mRootSignature);
        encoder->SetRootShaderResourceBufferView(0, order.GetBuffer(), 0);
        encoder->SetRootShaderResourceBufferView(1, viewData.GetBuffer(), 0);
        encoder->SetRoot32BitConstants(2, 4, &constants);
        encoder->SetPipelineState(mObjects.mPipelines->CrateIfRequired(target.GetDescription().mFormat));
        // Six 16-bit indices, 12 bytes, make the two triangles of one quad, and each splat is one
        // instance of it.
        encoder->SetIndexBuffer({&indices.GetBuffer(), 0, 6 * 2, IndexFormat::Uint16});
        // The draw covers all count instances; the range from MakeTextureConstants reaches the
        // shaders only as constants.
        encoder->DrawIndexedInstanced(PrimitiveTopology::TriangleList, 0, 6, 0, count);
    }
    encoder->EndEncoding();
}

RenderSplatsBoxesPass::RenderSplatsBoxesPass(Device& device)
    : mDevice(device), mObjects(device, "RenderGaussianSplatsBoxes"),
      mRenderTargets(device.GetCurrentThreadContext().mRenderTargetHeap->GetDescriptorRange(1))
{
    AddSplatQuadRoot(*mObjects.mRootSignature);
    BlendDescription blend;
    blend.mEnabled = true;
    blend.mSrcColor = Blend::SrcAlpha;
    blend.mDstColor = Blend::InvSrcAlpha;
    // Alpha adds up as coverage instead of being scaled by itself: 0.5 drawn over 0.5 gives 0.5 +
    // 0.5 * 0.5 = 0.75.
    blend.mSrcAlpha = Blend::One;
    blend.mDstAlpha = Blend::InvSrcAlpha;
    mObjects.MakePipelines(device, "RenderGaussianSplatsBoxes", blend, PrimitiveTopologyType::Line, LoadAction::Load);
}

void RenderSplatsBoxesPass::Render(CommandList& list, ::Buffer& order, ::Buffer& viewData, int32_t count,
                                   const qe::DrawInfo& info, Texture& target)
{
    const TextureConstants constants = MakeTextureConstants(info, count);
    UniquePtr<GraphicsCommandEncoder> encoder =
        BeginPass(mDevice, list, mObjects, *mRenderTargets, target, OutputViewport(info));
    if (count > 0) {
        encoder->SetRootSignature(*mObjects.mRootSignature);
        encoder->SetRootShaderResourceBufferView(0, order.GetBuffer(), 0);
        encoder->SetRootShaderResourceBufferView(1, viewData.GetBuffer(), 0);
        encoder->SetRoot32BitConstants(2, 4, &constants);
        encoder->SetPipelineState(mObjects.mPipelines->CrateIfRequired(target.GetDescription().mFormat));
        // A box has 12 edges of two vertices each. No vertex buffer is bound, so the vertex shader
        // has to work from the vertex and instance numbers and the bound buffers.
        encoder->DrawInstanced(PrimitiveTopology::LineList, 0, 24, 0, count);
    }
    encoder->EndEncoding();
}

namespace {

RenderObjects MakeGizmo(Device& device, const std::string& name)
{
    RenderObjects objects(device, name);
    // Parameter 0 is the shared constants and parameter 1 the shape records, as
    // RenderShapesPass::Render binds them.
    objects.mRootSignature->AddConstantBufferView(0, ShaderVisibility::Vertex);
    objects.mRootSignature->AddShaderResourceBufferView(1, ShaderVisibility::Vertex);
    BlendDescription blend;
    blend.mEnabled = true;
    blend.mSrcColor = Blend::SrcAlpha;
    blend.mDstColor = Blend::InvSrcAlpha;
    objects.MakePipelines(device, name, blend, PrimitiveTopologyType::Line, LoadAction::Load);
    return objects;
}

// Both numbers set the vertex counts of the draws and are also sent to the shaders in mSegments,
// so the two sides change together.
constexpr int32_t kCircleSegments = 48;
constexpr int32_t kGridLines = 11;

} // namespace

// Each kind of shape has its own record buffer because its draws are recorded before the list
// runs; one shared buffer would then hold only the records written last.
RenderShapesPass::RenderShapesPass(Device& device)
    : mDevice(device),
      mConstants(device, "RenderSpheresConstants", ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mPoints(device, "RenderPointsInfo", ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mSpheres(device, "RenderSpheresInfo", ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mBoxes(device, "RenderBoxesInfo", ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mGrids(device, "RenderYGridsInfo", ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None),
      mSphere(MakeGizmo(device, "RenderSphereGizmo")), mBox(MakeGizmo(device, "RenderBoxGizmo")),
      mCross(MakeGizmo(device, "RenderCrossGizmo")), mGrid(MakeGizmo(device, "RenderYGridGizmo")),
      mRenderTargets(device.GetCurrentThreadContext().mRenderTargetHeap->GetDescriptorRange(1))
{
}

void RenderShapesPass::FillShapesBuffer(StructuredBuffer<ShapeShaderInfo>& buffer, const std::vector<ShapeInfo>& shapes)
{
    // Room for at least one record is requested, so Map also has a buffer to work on when the list
    // is empty.
    buffer.CreateIfRequred(std::max<size_t>(shapes.size(), 1));
    ShapeShaderInfo* records = buffer.Map();
    for (size_t i = 0; i < shapes.size(); ++i) {
        ShapeShaderInfo& r = records[i];
        r = {};
        // The size comes from the destination field, so each source member must hold at least that
        // many bytes in the same layout.
        std::memcpy(r.mCenter, &shapes[i].mPosition, sizeof(r.mCenter));
        std::memcpy(r.mHalfSize, &shapes[i].mSize, sizeof(r.mHalfSize));
        std::memcpy(r.mColor, &shapes[i].mColor, sizeof(r.mColor));
        std::memcpy(r.mTransform, &shapes[i].mTransform, sizeof(r.mTransform));
    }
    buffer.Unmap();
}

void RenderShapesPass::Render(CommandList& list, const glm::mat4& view, const glm::mat4& projection,
                              const qe::DrawInfo& info, const std::vector<ShapeInfo>& points,
                              const std::vector<ShapeInfo>& spheres, const std::vector<ShapeInfo>& boxes,
                              const std::vector<ShapeInfo>& grids, Texture& target)
{
    mConstants.CreateIfRequred(1);
    AddPadding<ConstantsWithoutPadding>* constants = mConstants.Map();
    // glm multiplies column vectors, so the view is applied before the projection; swapping the
    // factors would break the transform.
    constants->mViewProjection = projection * view;
    constants->mSegments = glm::vec4(kCircleSegments, kGridLines, 0.0f, 0.0f);
    mConstants.Unmap();
    struct Draw {
        RenderObjects& objects;
        StructuredBuffer<ShapeShaderInfo>& buffer;
        const std::vector<ShapeInfo>& shapes;
        int32_t vertices;
    };
    // Vertices per instance: 3 lines for a cross, 3 circles of 48 segments for a sphere (288), 12
    // edges for a box, and 11 lines in each of two directions for a grid (44). Kinds are drawn in
    // this order, each blended over the ones before.
    const Draw draws[] = {{mCross, mPoints, points, 6},
                          {mSphere, mSpheres, spheres, 3 * 2 * kCircleSegments},
                          {mBox, mBoxes, boxes, 24},
                          {mGrid, mGrids, grids, 2 * 2 * kGridLines}};
    for (const Draw& draw : draws) {
        FillShapesBuffer(draw.buffer, draw.shapes);
        if (draw.shapes.empty())
            continue;
        UniquePtr<GraphicsCommandEncoder> encoder =
            BeginPass(mDevice, list, draw.objects, *mRenderTargets, target, OutputViewport(info));
        encoder->SetRootSignature(*draw.objects.mRootSignature);
        encoder->SetRootConstantBufferView(0, mConstants.GetBuffer(), 0);
        encoder->SetRootShaderResourceBufferView(1, draw.buffer.GetBuffer(), 0);
        encoder->SetPipelineState(draw.objects.mPipelines->CrateIfRequired(target.GetDescription().mFormat));
        encoder->DrawInstanced(PrimitiveTopology::LineList, 0, draw.vertices, 0, static_cast<int32_t>(draw.shapes.size()));
        encoder->EndEncoding();
    }
}
