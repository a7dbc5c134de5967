/*
 * Builds native graphics and compute pipeline states from the shared descriptions. Each
 * constructor first hands name and description to its base class; Init then reads them back,
 * compiles the root signature, gathers the shader bytecode, creates the native object and names
 * it. The native descriptions start zeroed, so whatever Init leaves out is off or unknown. The
 * root signature and the vertex or compute shader are dereferenced directly and must not be null.
 */
#include "PluginBase/Render/DX12/PipelineDX12.h"

#include "PluginBase/Render/DX12/ConstantsDX12.h"
#include "PluginBase/Render/DX12/DownCastDX12.h"
#include "PluginBase/Render/DX12/ErrorDX12.h"

namespace qe::render {

GraphicsPipelineStateDX12::GraphicsPipelineStateDX12(ID3D12Device& device, std::string name,
                                                     const GraphicsPipelineDescription& description)
    : GraphicsPipelineState(std::move(name), description), mDevice(device)
{
    Init();
}

void GraphicsPipelineStateDX12::Init()
{
    const GraphicsPipelineDescription& desc = GetDescription();
    RootSignatureDX12& rootSignature = QE_DOWN_CAST_DX12(*desc.mRootSignature);
    D3D12_GRAPHICS_PIPELINE_STATE_DESC psoDesc{};
    psoDesc.pRootSignature = rootSignature.CompileAndGet();
    psoDesc.VS = QE_DOWN_CAST_DX12(*desc.mVertexShader).GetBytecode();
    // The pixel shader is optional; without one PS stays empty, which D3D12 accepts.
    if (desc.mPixelShader)
        psoDesc.PS = QE_DOWN_CAST_DX12(*desc.mPixelShader).GetBytecode();
    const BlendDescription& blend = desc.mBlend;
    D3D12_RENDER_TARGET_BLEND_DESC target{};
    target.BlendEnable = blend.mEnabled;
    target.LogicOpEnable = FALSE;
    target.SrcBlend = GetBlendDX12(blend.mSrcColor);
    target.DestBlend = GetBlendDX12(blend.mDstColor);
    target.BlendOp = GetBlendOpDX12(blend.mColorOp);
    target.SrcBlendAlpha = GetBlendDX12(blend.mSrcAlpha);
    target.DestBlendAlpha = GetBlendDX12(blend.mDstAlpha);
    target.BlendOpAlpha = GetBlendOpDX12(blend.mAlphaOp);
    target.LogicOp = D3D12_LOGIC_OP_NOOP;
    target.RenderTargetWriteMask = 0xF;
    // All targets get the same blend setting. IndependentBlendEnable stays false, so D3D12 reads
    // only the first entry.
    for (D3D12_RENDER_TARGET_BLEND_DESC& each : psoDesc.BlendState.RenderTarget)
        each = target;
    // All bits are set because a zeroed mask would discard every sample.
    psoDesc.SampleMask = 0xFFFFFFFF;
    D3D12_RASTERIZER_DESC& rasterizer = psoDesc.RasterizerState;
    rasterizer.FillMode = GetFillModeDX12(desc.mRasterizer.mFillMode);
    rasterizer.CullMode = GetCullModeDX12(desc.mRasterizer.mCullMode);
    rasterizer.FrontCounterClockwise = desc.mRasterizer.mFrontFace == FrontFace::CounterClockwise;
    // Needs setting by hand, since the zeroed description would turn depth clipping off.
    rasterizer.DepthClipEnable = TRUE;
    rasterizer.ConservativeRaster = D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF;
    // The native layout points into this vector and into the semantic names. The vector must
    // therefore live until the create call returns, and the loop must take each layout by
    // reference: a copy's string would be gone after its pass.
    std::vector<D3D12_INPUT_ELEMENT_DESC> elements;
    for (const InputLayout& layout : desc.mInputLayouts) {
        elements.push_back({layout.mSemanticName.c_str(), static_cast<UINT>(layout.mSemanticIndex), GetFormatDX12(layout.mFormat),
                            static_cast<UINT>(layout.mInputSlot), static_cast<UINT>(layout.mOffset),
                            D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0});
    }
    psoDesc.InputLayout = {elements.data(), static_cast<UINT>(elements.size())};
    psoDesc.IBStripCutValue = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED;
    psoDesc.PrimitiveTopologyType = GetPrimitiveTopologyTypeDX12(desc.mPrimitiveTopologyType);
    const RenderTargetDescription& targets = desc.mRenderTargets;
    psoDesc.NumRenderTargets = static_cast<UINT>(targets.mNumColorTargets);
    // Slots past the count stay DXGI_FORMAT_UNKNOWN, as D3D12 demands: with 2 targets, entries 2
    // to 7 are left zeroed. The second bound keeps the index inside mColorTargets.
    for (int32_t i = 0; i < targets.mNumColorTargets && i < RenderTargetDescription::kMaxColorTargets; ++i)
        psoDesc.RTVFormats[i] = GetFormatDX12(targets.mColorTargets[static_cast<size_t>(i)].mFormat);
    // The shared description names no depth-stencil format: no pipeline has a depth target.
    psoDesc.DSVFormat = DXGI_FORMAT_UNKNOWN;
    psoDesc.SampleDesc = {static_cast<UINT>(targets.mSampleCount), static_cast<UINT>(targets.mSampleQuality)};
    mPipelineState.Reset();
    QE_CHECK_DX12(mDevice, mDevice.CreateGraphicsPipelineState(
        &psoDesc, IID_PPV_ARGS(&mPipelineState)));
    SetNameDX12(*mPipelineState.Get(), GetName());
}

ComputePipelineStateDX12::ComputePipelineStateDX12(ID3D12Device& device, std::string name,
                                                   const ComputePipelineDescription& description)
    : ComputePipelineState(std::move(name), description), mDevice(device)
{
    Init();
}

void ComputePipelineStateDX12::Init()
{
    const ComputePipelineDescription& desc = GetDescription();
    D3D12_COMPUTE_PIPELINE_STATE_DESC psoDesc{};
    // The root signature has to cover the resources the compute shader binds, or D3D12 refuses to
    // create the pipeline.
    psoDesc.pRootSignature = QE_DOWN_CAST_DX12(*desc.mRootSignature).CompileAndGet();
    psoDesc.CS = QE_DOWN_CAST_DX12(*desc.mComputeShader).GetBytecode();
    psoDesc.NodeMask = 0;
    QE_CHECK_DX12(mDevice, mDevice.CreateComputePipelineState(
        &psoDesc, IID_PPV_ARGS(&mPipelineState)));
    SetNameDX12(*mPipelineState.Get(), GetName());
}

} // namespace qe::render
