/*
 * Records compute work into a command list's Metal command buffer. The constructor opens a Metal
 * compute encoder and registers it with the list, and EndEncoding closes it through that list.
 * Root arguments go through RootParametersMetal, which gets the stored root signature, the encoder
 * and the Binder type, whose table forwards bindings to the encoder. Set the root signature before
 * the root arguments, and the pipeline state before Dispatch.
 */
#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/General/DownCastGeneral.h"
#include "PluginBase/Render/Metal/CommandEncodersMetal.h"
#include "PluginBase/Render/Metal/CommandQueueMetal.h"
#include "PluginBase/Render/Metal/DownCastMetal.h"
#include "PluginBase/Render/Metal/ErrorMetal.h"
#include "PluginBase/Render/Metal/PipelineStatesMetal.h"
#include "RootBindingMetal.h"

namespace qe::render {

namespace {

using Type = RootSignatureGeneral::Type;

// Lets code that knows only ArgumentTableMetal bind to a compute encoder. The encoder is borrowed,
// so the table must not be used once encoding has ended.
class ComputeTable final : public ArgumentTableMetal {
public:
    explicit ComputeTable(MTL::ComputeCommandEncoder* encoder) : mEncoder(encoder) {}
    void SetBuffer(const MTL::Buffer* b, NS::UInteger o, NS::UInteger i) override { mEncoder->setBuffer(b, o, i); }
    // Metal copies the bytes during the call, so the caller's memory need not outlive it.
    void SetBytes(const void* d, NS::UInteger l, NS::UInteger i) override { mEncoder->setBytes(d, l, i); }
    void SetTexture(const MTL::Texture* t, NS::UInteger i) override { mEncoder->setTexture(t, i); }
    void SetSampler(const MTL::SamplerState* s, NS::UInteger i) override { mEncoder->setSamplerState(s, i); }

private:
    MTL::ComputeCommandEncoder* mEncoder;
};

} // namespace

// The compute function at the parameter's compute index, whatever its visibility.
struct ComputeCommandEncoderMetal::Binder {
    // One target is enough, as compute has a single shader stage. mTargets holds the address of
    // this object's own mTable, so a copied Binder would still point at the first one's table.
    Binder(const RootSignatureGeneral& rootSignature, int32_t parameter, MTL::ComputeCommandEncoder* encoder)
        : mTable(encoder)
    {
        mTargets.mTargets[0] = {&mTable, rootSignature.GetMetalComputeShaderIndex(parameter)};
        mTargets.mCount = 1;
    }
    ComputeTable mTable;
    ArgumentTargets mTargets;
};

ComputeCommandEncoderMetal::ComputeCommandEncoderMetal(CommandListMetal& list) : mList(list)
{
    mEncoder = list.GetCommandBuffer()->computeCommandEncoder();
    QE_CHECK_METAL_CREATED(mEncoder, "[commandBuffer computeCommandEncoder]", nullptr);
    list.EncoderOpened(mEncoder);
}

void ComputeCommandEncoderMetal::EndEncoding()
{
    // The list forgets its open encoder as it ends it, so a second call does nothing.
    mList.EndEncoding();
}

void ComputeCommandEncoderMetal::SetRootDescriptorTable(int32_t parameterIndex, const DescriptorRange& range,
                                                       int32_t offsetInDescriptors)
{
    RootParametersMetal<Binder, MTL::ComputeCommandEncoder>::SetDescriptorTable(mRootSignature, mEncoder, parameterIndex, range, offsetInDescriptors);
}

void ComputeCommandEncoderMetal::SetRoot32BitConstant(int32_t parameterIndex, uint32_t value)
{
    SetRoot32BitConstants(parameterIndex, 1, &value);
}

void ComputeCommandEncoderMetal::SetRoot32BitConstants(int32_t parameterIndex, int32_t count, const void* data)
{
    RootParametersMetal<Binder, MTL::ComputeCommandEncoder>::SetConstants(mRootSignature, mEncoder, parameterIndex, count, data);
}

void ComputeCommandEncoderMetal::SetRootConstantBufferView(int32_t parameterIndex, Buffer& buffer, int32_t offset)
{
    RootParametersMetal<Binder, MTL::ComputeCommandEncoder>::SetBufferView(mRootSignature, mEncoder, parameterIndex, Type::ConstantBufferView, buffer, offset);
}

void ComputeCommandEncoderMetal::SetRootShaderResourceBufferView(int32_t parameterIndex, Buffer& buffer, int32_t offset)
{
    RootParametersMetal<Binder, MTL::ComputeCommandEncoder>::SetBufferView(mRootSignature, mEncoder, parameterIndex, Type::ShaderResourceBufferView, buffer, offset);
}

void ComputeCommandEncoderMetal::SetRootUnorderedAccessBufferView(int32_t parameterIndex, Buffer& buffer, int32_t offset)
{
    RootParametersMetal<Binder, MTL::ComputeCommandEncoder>::SetBufferView(mRootSignature, mEncoder, parameterIndex, Type::UnorderedAccessBufferView, buffer, offset);
}

void ComputeCommandEncoderMetal::SetPipelineState(ComputePipelineState& pipelineState)
{
    mEncoder->setComputePipelineState(QE_DOWN_CAST_METAL(pipelineState).GetMetalPipelineState());
}

void ComputeCommandEncoderMetal::SetRootSignature(RootSignature& rootSignature)
{
    // Keeps only the address and sends nothing to Metal, so the signature must stay alive while
    // root arguments are being set.
    mRootSignature = &QE_DOWN_CAST_GENERAL(rootSignature);
}

// Group counts come first, then the threads in each group, which Metal takes from the caller and
// not from the shader. For example, 4x4x1 groups of 8x8x1 threads run 16 * 64 = 1024 threads. A
// negative value would become huge in the cast to unsigned.
void ComputeCommandEncoderMetal::Dispatch(int32_t groupsX, int32_t groupsY, int32_t groupsZ, int32_t threadsX,
                                          int32_t threadsY, int32_t threadsZ)
{
    auto size = [](int32_t x, int32_t y, int32_t z) {
        return MTL::Size::Make(static_cast<NS::UInteger>(x), static_cast<NS::UInteger>(y), static_cast<NS::UInteger>(z));
    };
    mEncoder->dispatchThreadgroups(size(groupsX, groupsY, groupsZ), size(threadsX, threadsY, threadsZ));
}

} // namespace qe::render
