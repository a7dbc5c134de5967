/*
 * Turns graphics and compute pipeline descriptions into Metal pipeline state objects. Each
 * constructor hands the name and description to its base class and then calls Init, which reads
 * them back, fills a temporary Metal descriptor and asks the device to compile it. The graphics
 * path also builds a vertex descriptor from the input layouts, whose buffer indices must match
 * those used when vertex buffers are bound on the encoder.
 */
#include "PluginBase/Render/Metal/PipelineStatesMetal.h"

#include "PluginBase/Render/Metal/ConstantsMetal.h"
#include "PluginBase/Render/Metal/DeviceMetal.h"
#include "PluginBase/Render/Metal/DownCastMetal.h"
#include "PluginBase/Render/Metal/ErrorMetal.h"
#include "PluginBase/Render/Metal/ShaderLibraryMetal.h"

#include <algorithm>
#include <map>

namespace qe::render {

namespace {

// Vertex streams take the vertex function's buffer indices from 25 on.
constexpr NS::UInteger kFirstVertexStreamIndex = 25;

// The string is autoreleased, so callers do not release it.
NS::String* MakeString(const std::string& text)
{
    return NS::String::string(text.c_str(), NS::UTF8StringEncoding);
}

} // namespace

// Returns a reference that the caller owns and must release or adopt, as Init does below. An empty
// layout list gives a descriptor without attributes or strides.
MTL::VertexDescriptor* NewVertexDescriptorMetal(const std::vector<InputLayout>& inputLayouts)
{
    MetalRef<MTL::VertexDescriptor> descriptor = MetalRef<MTL::VertexDescriptor>::Adopt(MTL::VertexDescriptor::alloc()->init());
    // Each stream's stride is the end of its last attribute: padding after it is not seen.
    std::map<NS::UInteger, NS::UInteger> strides;
    for (size_t i = 0; i < inputLayouts.size(); ++i) {
        const InputLayout& layout = inputLayouts[i];
        const NS::UInteger bufferIndex = kFirstVertexStreamIndex + static_cast<NS::UInteger>(layout.mInputSlot);
        // The attribute index is the position in the list, so the order of the input layouts must
        // match the attribute numbers in the vertex function.
        MTL::VertexAttributeDescriptor* attribute = descriptor->attributes()->object(i);
        attribute->setFormat(GetVertexFormatMetal(layout.mFormat));
        attribute->setOffset(static_cast<NS::UInteger>(layout.mOffset));
        attribute->setBufferIndex(bufferIndex);
        const auto end = static_cast<NS::UInteger>(layout.mOffset + GetFormatSizeInBytes(layout.mFormat));
        // A missing map entry starts at 0, and taking the maximum makes the order of attributes
        // irrelevant. A 12-byte attribute at offset 0 and an 8-byte one at offset 12 in the same
        // slot end at 12 and 20, so the stride is 20.
        strides[bufferIndex] = std::max(strides[bufferIndex], end);
    }
    // Only the streams that some attribute uses are given a stride.
    for (const auto& [bufferIndex, stride] : strides)
        descriptor->layouts()->object(bufferIndex)->setStride(stride);
    // The local reference is released on return, so the extra retain keeps the object alive for
    // the caller.
    return descriptor.Get()->retain();
}

GraphicsPipelineStateMetal::GraphicsPipelineStateMetal(DeviceMetal& device, std::string name,
                                                       const GraphicsPipelineDescription& description)
    : GraphicsPipelineState(std::move(name), description), mDevice(device)
{
    Init();
}

void GraphicsPipelineStateMetal::Init()
{
    const GraphicsPipelineDescription& desc = GetDescription();
    MetalRef<MTL::RenderPipelineDescriptor> pipelineStateDescriptor =
        MetalRef<MTL::RenderPipelineDescriptor>::Adopt(MTL::RenderPipelineDescriptor::alloc()->init());
    pipelineStateDescriptor->setLabel(MakeString(GetName()));
    // Both shaders are dereferenced without a test, so a graphics description must have a vertex
    // and a pixel shader.
    pipelineStateDescriptor->setVertexFunction(QE_DOWN_CAST_METAL(*desc.mVertexShader).GetFunction());
    pipelineStateDescriptor->setFragmentFunction(QE_DOWN_CAST_METAL(*desc.mPixelShader).GetFunction());
    const RenderTargetDescription& targets = desc.mRenderTargets;
    for (int32_t i = 0; i < targets.mNumColorTargets; ++i) {
        MTL::RenderPipelineColorAttachmentDescriptor* attachment =
            pipelineStateDescriptor->colorAttachments()->object(static_cast<NS::UInteger>(i));
        attachment->setPixelFormat(GetPixelFormatMetal(targets.mColorTargets[static_cast<size_t>(i)].mFormat));
        // One blend description serves all color targets; only the pixel format differs from
        // target to target.
        attachment->setBlendingEnabled(desc.mBlend.mEnabled);
        // Metal ignores the factors and operations while blending is off, so they keep their
        // defaults.
        if (!desc.mBlend.mEnabled)
            continue;
        attachment->setSourceRGBBlendFactor(GetBlendFactorMetal(desc.mBlend.mSrcColor));
        attachment->setDestinationRGBBlendFactor(GetBlendFactorMetal(desc.mBlend.mDstColor));
        attachment->setRgbBlendOperation(GetBlendOperationMetal(desc.mBlend.mColorOp));
        attachment->setSourceAlphaBlendFactor(GetBlendFactorMetal(desc.mBlend.mSrcAlpha));
        attachment->setDestinationAlphaBlendFactor(GetBlendFactorMetal(desc.mBlend.mDstAlpha));
        attachment->setAlphaBlendOperation(GetBlendOperationMetal(desc.mBlend.mAlphaOp));
    }
    pipelineStateDescriptor->setRasterSampleCount(static_cast<NS::UInteger>(targets.mSampleCount));
    pipelineStateDescriptor->setInputPrimitiveTopology(GetPrimitiveTopologyTypeMetal(desc.mPrimitiveTopologyType));
    // NewVertexDescriptorMetal returns an owned reference, so it is adopted here; retaining it
    // once more would leak it.
    MetalRef<MTL::VertexDescriptor> vertexDescriptor =
        MetalRef<MTL::VertexDescriptor>::Adopt(NewVertexDescriptorMetal(desc.mInputLayouts));
    pipelineStateDescriptor->setVertexDescriptor(vertexDescriptor.Get());

    NS::Error* error = nullptr;
    // Metal's new functions return an owned reference, hence Adopt. On failure the result is null
    // and error says why, which the check below puts to use.
    mPipelineState = MetalRef<MTL::RenderPipelineState>::Adopt(
        mDevice.GetMetalDevice()->newRenderPipelineState(pipelineStateDescriptor.Get(), &error));
    QE_CHECK_METAL_CREATED(mPipelineState,
                           "[mDevice.Get() newRenderPipelineStateWithDescriptor:pipelineStateDescriptor error:&error]",
                           error);
}

ComputePipelineStateMetal::ComputePipelineStateMetal(DeviceMetal& device, std::string name,
                                                     const ComputePipelineDescription& description)
    : ComputePipelineState(std::move(name), description), mDevice(device)
{
    Init();
}

void ComputePipelineStateMetal::Init()
{
    MetalRef<MTL::ComputePipelineDescriptor> pipelineStateDescriptor =
        MetalRef<MTL::ComputePipelineDescriptor>::Adopt(MTL::ComputePipelineDescriptor::alloc()->init());
    pipelineStateDescriptor->setLabel(MakeString(GetName()));
    pipelineStateDescriptor->setComputeFunction(QE_DOWN_CAST_METAL(*GetDescription().mComputeShader).GetFunction());
    // Zero or a negative value leaves Metal's own default limit in place.
    if (GetDescription().mMaxThreadsPerThreadgroup > 0)
        pipelineStateDescriptor->setMaxTotalThreadsPerThreadgroup(
            static_cast<NS::UInteger>(GetDescription().mMaxThreadsPerThreadgroup));
    NS::Error* error = nullptr;
    // No options are requested and no reflection data is wanted, hence the null pointer.
    mPipelineState = MetalRef<MTL::ComputePipelineState>::Adopt(mDevice.GetMetalDevice()->newComputePipelineState(
        pipelineStateDescriptor.Get(), MTL::PipelineOptionNone, nullptr, &error));
    QE_CHECK_METAL_CREATED(mPipelineState,
                           "[mDevice.Get() newComputePipelineStateWithDescriptor:pipelineStateDescriptor "
                           "options:MTLPipelineOptionNone reflection:nil error:&error]",
                           error);
}

} // namespace qe::render
