/*
 * Stores descriptors as tagged records in ordinary memory. An Init method overwrites one slot with
 * a type and the resource it refers to, and the matching getter returns that resource after
 * checking the type. Every access goes through At, which checks the index, and typed reads go
 * through Expect as well. The range counts against its heap from creation until its destructor
 * gives the descriptors back.
 */
#include "PluginBase/Render/General/DescriptorRangeGeneral.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/General/DescriptorHeapGeneral.h"

#include <string_view>

namespace qe::render {

namespace {

std::string_view GetTypeName(DescriptorRangeGeneral::DescriptorType type)
{
    using Type = DescriptorRangeGeneral::DescriptorType;
    switch (type) {
    case Type::None: return "None";
    case Type::ConstantBufferView: return "ConstantBufferView";
    case Type::ShaderResourceBufferView: return "ShaderResourceBufferView";
    case Type::UnorderedAccessBufferView: return "UnorderedAccessBufferView";
    case Type::TextureView: return "TextureView";
    case Type::UnorderedAccessTextureView: return "UnorderedAccessTextureView";
    case Type::SamplerView: return "SamplerView";
    case Type::RenderTargetView: return "RenderTargetView";
    }
    // Reached by a value outside the enumerators. It returns a name instead of throwing, as the
    // function serves to build Expect's error message.
    return "Unknown";
}

} // namespace

// The heap is held by reference and used again in the destructor, so it must outlive the range.
DescriptorRangeGeneral::DescriptorRangeGeneral(DescriptorHeapGeneral& heap, int32_t count)
    : mHeap(heap), mDescriptors(static_cast<size_t>(count))
{
}

DescriptorRangeGeneral::~DescriptorRangeGeneral()
{
    mHeap.Release(GetCount());
}

DescriptorRangeGeneral::Descriptor& DescriptorRangeGeneral::At(int32_t index)
{
    // Shares the bounds check of the const version. Casting const away is allowed because this
    // overload runs on a non-const object.
    return const_cast<Descriptor&>(std::as_const(*this).At(index));
}

const DescriptorRangeGeneral::Descriptor& DescriptorRangeGeneral::At(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        QE_THROW(kErrInternalStructDamaged, "Descriptor index {} is out of the range of {} descriptors", index, GetCount());
    return mDescriptors[static_cast<size_t>(index)];
}

// Guards the reading of a descriptor's fields: which of them holds the resource depends on mType,
// and several types share one field. Without the check a texture written as a render target could
// be read back as a plain texture view.
const DescriptorRangeGeneral::Descriptor& DescriptorRangeGeneral::Expect(int32_t index, DescriptorType type) const
{
    const Descriptor& descriptor = At(index);
    if (descriptor.mType != type)
        QE_THROW(kErrInternalStructDamaged, "Expected a descriptor of type {}", GetTypeName(type));
    return descriptor;
}

void DescriptorRangeGeneral::InitConstantBufferView(int32_t index, Buffer& buffer, int32_t offset, int32_t size)
{
    // Assigning a whole new Descriptor drops whatever the slot held before, so a slot can be
    // reused for another type. The address of the buffer is stored, so the buffer must live as
    // long as the slot is read.
    At(index) = Descriptor{.mType = DescriptorType::ConstantBufferView, .mConstantBuffer = {&buffer, offset, size}};
}

void DescriptorRangeGeneral::InitShaderResourceBufferView(int32_t index, Buffer& buffer, int32_t firstElement,
                                                          int32_t numElements, int32_t stride)
{
    // Uses the same field as the unordered access view, so mType alone tells the two apart. The
    // position is given in elements here, unlike the constant buffer's offset and size.
    At(index) = Descriptor{.mType = DescriptorType::ShaderResourceBufferView,
                           .mBufferView = {&buffer, firstElement, numElements, stride}};
}

void DescriptorRangeGeneral::InitUnorderedAccessBufferView(int32_t index, Buffer& buffer, int32_t firstElement,
                                                           int32_t numElements, int32_t stride)
{
    At(index) = Descriptor{.mType = DescriptorType::UnorderedAccessBufferView,
                           .mBufferView = {&buffer, firstElement, numElements, stride}};
}

void DescriptorRangeGeneral::InitTextureView(int32_t index, Texture& texture)
{
    At(index) = Descriptor{.mType = DescriptorType::TextureView, .mTexture = &texture};
}

void DescriptorRangeGeneral::InitUnorderedAccessTextureView(int32_t index, Texture& texture)
{
    At(index) = Descriptor{.mType = DescriptorType::UnorderedAccessTextureView, .mTexture = &texture};
}

void DescriptorRangeGeneral::InitSamplerView(int32_t index, Sampler& sampler)
{
    At(index) = Descriptor{.mType = DescriptorType::SamplerView, .mSampler = &sampler};
}

void DescriptorRangeGeneral::InitRenderTargetView(int32_t index, Texture& texture)
{
    At(index) = Descriptor{.mType = DescriptorType::RenderTargetView, .mTexture = &texture};
}

DescriptorRangeGeneral::DescriptorType DescriptorRangeGeneral::GetDescriptorType(int32_t index) const
{
    // Reads the tag without expecting a type, so callers can ask what a slot holds before choosing
    // a getter, which throws on a mismatch.
    return At(index).mType;
}

DescriptorRangeGeneral::ConstantBufferView DescriptorRangeGeneral::GetConstantBufferView(int32_t index) const
{
    return Expect(index, DescriptorType::ConstantBufferView).mConstantBuffer;
}

DescriptorRangeGeneral::BufferView DescriptorRangeGeneral::GetShaderResourceBufferView(int32_t index) const
{
    return Expect(index, DescriptorType::ShaderResourceBufferView).mBufferView;
}

DescriptorRangeGeneral::BufferView DescriptorRangeGeneral::GetUnorderedAccessBufferView(int32_t index) const
{
    return Expect(index, DescriptorType::UnorderedAccessBufferView).mBufferView;
}

Texture& DescriptorRangeGeneral::GetTextureView(int32_t index) const
{
    // The texture is returned as non-const from a const method, because the range refers to the
    // texture and does not contain it.
    return *Expect(index, DescriptorType::TextureView).mTexture;
}

Texture& DescriptorRangeGeneral::GetUnorderedAccessTextureView(int32_t index) const
{
    return *Expect(index, DescriptorType::UnorderedAccessTextureView).mTexture;
}

Texture& DescriptorRangeGeneral::GetRenderTargetView(int32_t index) const
{
    return *Expect(index, DescriptorType::RenderTargetView).mTexture;
}

Sampler& DescriptorRangeGeneral::GetSamplerView(int32_t index) const
{
    return *Expect(index, DescriptorType::SamplerView).mSampler;
}

} // namespace qe::render
