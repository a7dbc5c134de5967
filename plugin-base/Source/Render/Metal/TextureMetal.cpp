/*
 * Wraps a Metal texture in the renderer's Texture type, in one of two ways. The first constructor
 * allocates a new texture from a description; the second takes an existing Metal texture, shares
 * ownership of it and derives the description by reading its properties back through
 * DescribeMetalTexture. Either way the texture ends up labelled with the resource's name, and
 * GetCopyableFootprint works from the stored description.
 */
#include "PluginBase/Render/Metal/TextureMetal.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/Metal/ConstantsMetal.h"
#include "PluginBase/Render/Metal/DeviceMetal.h"
#include "PluginBase/Render/Metal/ErrorMetal.h"

namespace qe::render {

TextureMetal::TextureMetal(DeviceMetal& device, std::string name, ResourceHeapType heapType,
                           const TextureDescription& description, TextureState state)
    : Texture(std::move(name), heapType, description, state), mDevice(device)
{
    MetalRef<MTL::TextureDescriptor> descriptor =
        MetalRef<MTL::TextureDescriptor>::Adopt(MTL::TextureDescriptor::alloc()->init());
    const bool is3D = description.mType == TextureType::Texture3D;
    descriptor->setTextureType(GetTextureTypeMetal(description));
    descriptor->setPixelFormat(GetPixelFormatMetal(description.mFormat));
    descriptor->setWidth(static_cast<NS::UInteger>(description.mWidth));
    descriptor->setHeight(static_cast<NS::UInteger>(description.mHeight));
    // One field carries either the depth or the array size, and Metal wants 1 in whichever does
    // not apply. A value of 16 on a 3D texture gives depth 16 and array length 1; a value of 6 on
    // a 2D array gives depth 1 and array length 6; on a plain 2D texture both are 1.
    descriptor->setDepth(static_cast<NS::UInteger>(is3D ? description.mDepthOrArraySize : 1));
    descriptor->setMipmapLevelCount(static_cast<NS::UInteger>(description.mMipLevels));
    descriptor->setSampleCount(static_cast<NS::UInteger>(description.mSampleCount));
    descriptor->setArrayLength(static_cast<NS::UInteger>(description.mIsArray && !is3D ? description.mDepthOrArraySize : 1));
    descriptor->setResourceOptions(GetTextureResourceOptionsMetal(heapType));
    // The resource options also contain storage mode bits, so this call has to come second for the
    // explicit storage mode to win.
    descriptor->setStorageMode(GetTextureStorageModeMetal(heapType));
    descriptor->setUsage(GetTextureUsageMetal(description.mFlags));
    mTexture = MetalRef<MTL::Texture>::Adopt(device.GetMetalDevice()->newTexture(descriptor.Get()));
    QE_CHECK_METAL_CREATED(mTexture, "[mDevice.Get() newTextureWithDescriptor:textureDescriptor]", nullptr);
    mTexture->setLabel(NS::String::string(GetName().c_str(), NS::UTF8StringEncoding));
}

// Retains the texture, so the caller keeps its own reference and still has to release it. The
// label is set on the shared object and replaces one the caller may have given it.
TextureMetal::TextureMetal(DeviceMetal& device, std::string name, MTL::Texture* texture, TextureState state)
    : Texture(std::move(name), ResourceHeapType::Default, DescribeMetalTexture(*texture), state),
      mDevice(device),
      mTexture(MetalRef<MTL::Texture>::Retain(texture))
{
    mTexture->setLabel(NS::String::string(GetName().c_str(), NS::UTF8StringEncoding));
}

// Runs while the base class is still being constructed, so it must work from its argument alone
// and touch no member of the object.
TextureDescription TextureMetal::DescribeMetalTexture(const MTL::Texture& texture)
{
    TextureDescription description;
    // Array and multisample variants fold into the plain dimension; the sample count is kept
    // separately below. Types not listed, such as cube textures, throw.
    switch (texture.textureType()) {
    case MTL::TextureType1D:
    case MTL::TextureType1DArray: description.mType = TextureType::Texture1D; break;
    case MTL::TextureType2D:
    case MTL::TextureType2DArray:
    case MTL::TextureType2DMultisample:
    case MTL::TextureType2DMultisampleArray: description.mType = TextureType::Texture2D; break;
    case MTL::TextureType3D: description.mType = TextureType::Texture3D; break;
    default:
        QE_THROW(kErrInternalStructDamaged, "Unsupported metal texture type {}", static_cast<uint64_t>(texture.textureType()));
    }
    const MTL::TextureType type = texture.textureType();
    description.mFormat = GetFormatFromMetal(texture.pixelFormat());
    description.mWidth = static_cast<int32_t>(texture.width());
    description.mHeight = static_cast<int32_t>(texture.height());
    description.mDepthOrArraySize = static_cast<int32_t>(texture.depth());
    description.mIsArray = type == MTL::TextureType1DArray || type == MTL::TextureType2DArray ||
                           type == MTL::TextureTypeCubeArray || type == MTL::TextureType3D ||
                           type == MTL::TextureType2DMultisampleArray;
    description.mMipLevels = static_cast<int32_t>(texture.mipmapLevelCount());
    description.mSampleCount = static_cast<int32_t>(texture.sampleCount());
    description.mSampleQuality = 0;
    const MTL::TextureUsage usage = texture.usage();
    // Metal usage is a set of bits but one flag is chosen, with shader write taking priority: a
    // texture usable both for shader writes and as a render target is described as
    // UnorderedAccess.
    description.mFlags = (usage & MTL::TextureUsageShaderWrite)    ? TextureFlags::UnorderedAccess
                         : (usage & MTL::TextureUsageRenderTarget) ? TextureFlags::RenderTarget
                                                                   : TextureFlags::ShaderResource;
    return description;
}

// Passes the top-level width and height together with the mip level, so callers must not scale the
// size themselves.
Footprint TextureMetal::GetCopyableFootprint(const TextureSubresource& subresource) const
{
    const TextureDescription& description = GetDescription();
    return MakeFootprint(description.mWidth, description.mHeight, description.mFormat, subresource.mMipLevel);
}

} // namespace qe::render
