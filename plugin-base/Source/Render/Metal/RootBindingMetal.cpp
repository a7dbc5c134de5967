/*
 * Binds root parameters to the argument tables of shader functions, whichever encoder those belong
 * to. The encoder's setters first check the parameter with CheckRootParameter, then pass a set of
 * targets, each a table and a base index, to one of the Bind functions. These repeat the binding
 * for each target, so a parameter seen by two functions is bound twice. Descriptor tables are
 * taken apart into single descriptors, and the type of each decides which setter of the table is
 * called.
 */
#include "RootBindingMetal.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/General/DownCastGeneral.h"
#include "PluginBase/Render/Metal/BufferMetal.h"
#include "PluginBase/Render/Metal/DownCastMetal.h"
#include "PluginBase/Render/Metal/SamplerMetal.h"
#include "PluginBase/Render/Metal/TextureMetal.h"

namespace qe::render {

namespace {

using DescriptorType = DescriptorRangeGeneral::DescriptorType;

// Raw buffers (stride 0) count in 32-bit words.
NS::UInteger GetViewOffset(const DescriptorRangeGeneral::BufferView& view)
{
    // The view counts in elements while Metal wants bytes: first element 10 with stride 16 gives
    // 160, and with stride 0 it gives 40. Both factors are widened before the multiplication.
    return static_cast<NS::UInteger>(view.mFirstElement) * static_cast<NS::UInteger>(view.mStride ? view.mStride : 4);
}

// Binds one descriptor at the base index plus slot in each target. Metal numbers buffers, textures
// and samplers separately, but the slot counts on across kinds: with base index 4, a texture in
// slot 0 takes texture index 4 and a sampler in slot 1 takes sampler index 5.
void BindDescriptor(const ArgumentTargets& targets, int32_t slot, const DescriptorRangeGeneral& rangeGeneral,
                    int32_t offsetInDescriptors)
{
    auto each = [&](auto&& bind) {
        for (int32_t t = 0; t < targets.mCount; ++t)
            bind(*targets.mTargets[t].mTable, static_cast<NS::UInteger>(targets.mTargets[t].mIndex + slot));
    };
    switch (rangeGeneral.GetDescriptorType(offsetInDescriptors)) {
    case DescriptorType::None: QE_THROW(kErrInternalStructDamaged, "Unexpected desriptor type");
    case DescriptorType::ConstantBufferView: {
        const DescriptorRangeGeneral::ConstantBufferView view = rangeGeneral.GetConstantBufferView(offsetInDescriptors);
        MTL::Buffer* buffer = DownCastMetal(QE_HERE, "view.mBuffer", *view.mBuffer).GetMetalBuffer();
        each([&](ArgumentTableMetal& table, NS::UInteger index) {
            table.SetBuffer(buffer, static_cast<NS::UInteger>(view.mOffset), index);
        });
        return;
    }
    case DescriptorType::ShaderResourceBufferView:
    // Metal binds read-only and writable buffers alike, so both share this path; only the getter
    // has to match the descriptor's type.
    case DescriptorType::UnorderedAccessBufferView: {
        const DescriptorRangeGeneral::BufferView view =
            rangeGeneral.GetDescriptorType(offsetInDescriptors) == DescriptorType::ShaderResourceBufferView
                ? rangeGeneral.GetShaderResourceBufferView(offsetInDescriptors)
                : rangeGeneral.GetUnorderedAccessBufferView(offsetInDescriptors);
        MTL::Buffer* buffer = DownCastMetal(QE_HERE, "view.mBuffer", *view.mBuffer).GetMetalBuffer();
        each([&](ArgumentTableMetal& table, NS::UInteger index) { table.SetBuffer(buffer, GetViewOffset(view), index); });
        return;
    }
    case DescriptorType::TextureView: {
        MTL::Texture* texture = DownCastMetal(QE_HERE, "rangeGeneral.GetTextureView(offsetInDescriptors)",
                                              rangeGeneral.GetTextureView(offsetInDescriptors))
                                    .GetMetalTexture();
        each([&](ArgumentTableMetal& table, NS::UInteger index) { table.SetTexture(texture, index); });
        return;
    }
    case DescriptorType::UnorderedAccessTextureView: {
        MTL::Texture* texture = DownCastMetal(QE_HERE, "rangeGeneral.GetUnorderedAccessTextureView(offsetInDescriptors)",
                                              rangeGeneral.GetUnorderedAccessTextureView(offsetInDescriptors))
                                    .GetMetalTexture();
        each([&](ArgumentTableMetal& table, NS::UInteger index) { table.SetTexture(texture, index); });
        return;
    }
    case DescriptorType::SamplerView: {
        MTL::SamplerState* sampler = DownCastMetal(QE_HERE, "rangeGeneral.GetSamplerView( offsetInDescriptors)",
                                                   rangeGeneral.GetSamplerView(offsetInDescriptors))
                                         .GetMetalSampler();
        each([&](ArgumentTableMetal& table, NS::UInteger index) { table.SetSampler(sampler, index); });
        return;
    }
    // Render targets reach Metal as attachments of the render pass and not through an argument
    // table.
    case DescriptorType::RenderTargetView:
        QE_THROW(kErrInternalStructDamaged, "Render target desriptor can't be bound to a shader");
    }
}

} // namespace

const RootSignatureGeneral& CheckRootParameter(const RootSignatureGeneral* rootSignature, int32_t index,
                                               RootSignatureGeneral::Type type, const char* message)
{
    // The null test has to come first, since the next check dereferences the root signature.
    if (!rootSignature)
        QE_THROW(kErrInternalStructDamaged, "Root signature is not set");
    // The message is chosen at run time, so fmt::runtime is needed to use it as a format string;
    // it may hold one placeholder, for the index. The finished text goes in as an argument to "{}"
    // and is not parsed as a format a second time.
    if (rootSignature->GetParameterType(index) != type)
        QE_THROW(kErrInternalStructDamaged, "{}", fmt::format(fmt::runtime(message), index));
    return *rootSignature;
}

// Returns string literals, so the pointers stay valid and nobody frees them. The placeholder is
// left open for CheckRootParameter to fill.
const char* BufferViewMismatchMessage(RootSignatureGeneral::Type type)
{
    switch (type) {
    case RootSignatureGeneral::Type::ShaderResourceBufferView:
        return "Root parameter #{} is a table and not of type ShaderResourceView";
    case RootSignatureGeneral::Type::UnorderedAccessBufferView:
        return "Root parameter #{} is a table and not of type UnorderedAccessBufferView";
    default:
        return "Root parameter #{} is not of type ConstantBufferView";
    }
}

void BindDescriptorTableMetal(const ArgumentTargets& targets, int32_t count, const DescriptorRange& range,
                              int32_t offsetInDescriptors)
{
    const DescriptorRangeGeneral& rangeGeneral = QE_DOWN_CAST_GENERAL(range);
    // With a count of 3 and an offset of 4, descriptors 4, 5 and 6 go to the base index plus 0, 1
    // and 2. A count of 0 binds nothing.
    for (int32_t i = 0; i < count; ++i)
        BindDescriptor(targets, i, rangeGeneral, offsetInDescriptors + i);
}

void BindBytesMetal(const ArgumentTargets& targets, const void* bytes, NS::UInteger length)
{
    // The length is in bytes, and the same bytes are given to each target at its own index. With
    // no targets nothing is bound and no error is raised.
    for (int32_t t = 0; t < targets.mCount; ++t)
        targets.mTargets[t].mTable->SetBytes(bytes, length, static_cast<NS::UInteger>(targets.mTargets[t].mIndex));
}

void BindBufferMetal(const ArgumentTargets& targets, Buffer& buffer, int32_t offset)
{
    // The down-cast is done once before the loop, as the targets share the same Metal buffer and
    // byte offset and differ only in table and index.
    MTL::Buffer* metal = QE_DOWN_CAST_METAL(buffer).GetMetalBuffer();
    for (int32_t t = 0; t < targets.mCount; ++t)
        targets.mTargets[t].mTable->SetBuffer(metal, static_cast<NS::UInteger>(offset),
                                              static_cast<NS::UInteger>(targets.mTargets[t].mIndex));
}

} // namespace qe::render
