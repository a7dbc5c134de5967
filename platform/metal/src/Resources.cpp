/*
 * Creates textures and samplers on Vulkan and answers Metal's queries about resources. newTexture
 * and newSamplerState translate a descriptor into Vulkan creation data and return null for
 * requests they cannot map; the texture getters read back what newTexture stored. A buffer may
 * have two memories, a CPU copy that the program reaches through contents() and the GPU buffer,
 * and didModifyRange carries changes from the first to the second.
 */
#include "Internal.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

using namespace metal_standin;

namespace {

// The cast is resolved at run time and its result used at once, so the resource must be an object
// that is also a ResourceImpl.
ResourceImpl& Impl(const MTL::Resource* resource)
{
    return *dynamic_cast<ResourceImpl*>(const_cast<MTL::Resource*>(resource));
}

BufferImpl& Impl(const MTL::Buffer* buffer)
{
    return static_cast<BufferImpl&>(*const_cast<MTL::Buffer*>(buffer));
}

const TextureImpl& Impl(const MTL::Texture* texture)
{
    return static_cast<const TextureImpl&>(*texture);
}

} // namespace

NS::String* MTL::Resource::label() const
{
    return Impl(this).Label();
}

void MTL::Resource::setLabel(const NS::String* label)
{
    Impl(this).SetLabel(label);
}

MTL::Device* MTL::Resource::device() const
{
    return Impl(this).mDevice.get();
}

// The options pack both modes: cache mode in bits 0 to 3, storage mode in bits 4 to 7. Options of
// 0x21 give cache mode 1 here and storage mode 2 in storageMode.
MTL::CPUCacheMode MTL::Resource::cpuCacheMode() const
{
    return static_cast<CPUCacheMode>(Impl(this).mOptions & 0xF);
}

MTL::StorageMode MTL::Resource::storageMode() const
{
    return static_cast<StorageMode>((Impl(this).mOptions >> 4) & 0xF);
}

MTL::HazardTrackingMode MTL::Resource::hazardTrackingMode() const
{
    return HazardTrackingModeTracked;
}

MTL::ResourceOptions MTL::Resource::resourceOptions() const
{
    return Impl(this).mOptions;
}

NS::UInteger MTL::Buffer::length() const
{
    return Impl(this).mGpu->Size();
}

// With a CPU copy the caller gets that copy, so what it writes has to be passed on with
// didModifyRange.
void* MTL::Buffer::contents()
{
    BufferImpl& buffer = Impl(this);
    if (buffer.mCpuCopy)
        return buffer.mCpuCopy->Mapped();
    return buffer.mGpu->Mapped(); // null for private buffers
}

void MTL::Buffer::didModifyRange(NS::Range range)
{
    BufferImpl& buffer = Impl(this);
    // Without a CPU copy, contents() hands out the GPU buffer's own memory and there is nothing to
    // move.
    if (!buffer.mCpuCopy)
        return;
    const uint64_t size = buffer.mGpu->Size();
    // Both ends are clamped to the buffer size. In a 256-byte buffer, location 200 with length 100
    // copies bytes 200 to 255, and location 300 with length 10 gives 256 for both ends and copies
    // nothing.
    const uint64_t begin = std::min<uint64_t>(range.location, size);
    const uint64_t end = std::min<uint64_t>(range.location + range.length, size);
    std::memcpy(buffer.mGpu->Mapped() + begin, buffer.mCpuCopy->Mapped() + begin, end - begin);
}

MTL::TextureType MTL::Texture::textureType() const { return Impl(this).mType; }
MTL::PixelFormat MTL::Texture::pixelFormat() const { return Impl(this).mPixelFormat; }
NS::UInteger MTL::Texture::width() const { return Impl(this).mWidth; }
NS::UInteger MTL::Texture::height() const { return Impl(this).mHeight; }
NS::UInteger MTL::Texture::depth() const { return Impl(this).mDepth; }
NS::UInteger MTL::Texture::mipmapLevelCount() const { return Impl(this).mMipmapLevelCount; }
NS::UInteger MTL::Texture::sampleCount() const { return Impl(this).mSampleCount; }
NS::UInteger MTL::Texture::arrayLength() const { return Impl(this).mArrayLength; }
MTL::TextureUsage MTL::Texture::usage() const { return Impl(this).mUsage; }

namespace {

// Vulkan splits a Metal texture type into an image dimension and a view type. The two flags tell
// newTexture whether to use the descriptor's arrayLength and sampleCount or to take 1 instead.
struct TextureShape {
    VkImageType mType;
    VkImageViewType mViewType;
    bool mArray;
    bool mMultisample;
};

std::optional<TextureShape> GetTextureShape(MTL::TextureType type)
{
    switch (type) {
    case MTL::TextureType1D: return TextureShape{VK_IMAGE_TYPE_1D, VK_IMAGE_VIEW_TYPE_1D, false, false};
    case MTL::TextureType1DArray: return TextureShape{VK_IMAGE_TYPE_1D, VK_IMAGE_VIEW_TYPE_1D_ARRAY, true, false};
    case MTL::TextureType2D: return TextureShape{VK_IMAGE_TYPE_2D, VK_IMAGE_VIEW_TYPE_2D, false, false};
    case MTL::TextureType2DArray: return TextureShape{VK_IMAGE_TYPE_2D, VK_IMAGE_VIEW_TYPE_2D_ARRAY, true, false};
    case MTL::TextureType2DMultisample: return TextureShape{VK_IMAGE_TYPE_2D, VK_IMAGE_VIEW_TYPE_2D, false, true};
    case MTL::TextureType2DMultisampleArray:
        return TextureShape{VK_IMAGE_TYPE_2D, VK_IMAGE_VIEW_TYPE_2D_ARRAY, true, true};
    case MTL::TextureType3D: return TextureShape{VK_IMAGE_TYPE_3D, VK_IMAGE_VIEW_TYPE_3D, false, false};
    // These types have no shape here, so newTexture refuses them.
    case MTL::TextureTypeCube:
    case MTL::TextureTypeCubeArray:
    case MTL::TextureTypeTextureBuffer:
        break;
    }
    return std::nullopt;
}

} // namespace

// The caller owns the returned texture. Null means that the request was refused or that creating
// the Vulkan image failed.
MTL::Texture* MTL::Device::newTexture(const TextureDescriptor* descriptor)
{
    DeviceImpl& device = metal_standin::Impl(this);
    const std::optional<PixelFormatInfo> format = GetPixelFormatInfo(descriptor->pixelFormat());
    const std::optional<TextureShape> shape = GetTextureShape(descriptor->textureType());
    // A setting of 0 leaves the device's own limit in force. A setting of 4096 on a device that
    // allows 16384 gives 4096, and one above the device's limit changes nothing.
    const uint32_t maxSize = device.mSettings.mMaxTextureSize
                                 ? std::min(device.mSettings.mMaxTextureSize, device.mCore->Limits().maxImageDimension2D)
                                 : device.mCore->Limits().maxImageDimension2D;
    const StorageMode storage = descriptor->storageMode();
    if (!format || !shape || storage == StorageModeMemoryless || descriptor->width() == 0 || descriptor->height() == 0 ||
        descriptor->depth() == 0 || descriptor->width() > maxSize || descriptor->height() > maxSize) {
        ReportStandIn(fmt::format("newTexture refuses format {}, type {}, {}x{}x{}",
                                  static_cast<unsigned long>(descriptor->pixelFormat()),
                                  static_cast<unsigned long>(descriptor->textureType()), descriptor->width(),
                                  descriptor->height(), descriptor->depth()));
        return nullptr;
    }
    const VkFormatFeatureFlags features = device.mCore->FormatFeatures(format->mFormat);
    // Any aspect other than plain colour counts as depth here, stencil included, and selects the
    // depth-stencil attachment feature.
    const bool depth = vkcore::GetFormatInfo(format->mFormat).mAspect != VK_IMAGE_ASPECT_COLOR_BIT;
    const VkFormatFeatureFlags attachmentFeature =
        depth ? VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    const TextureUsage usage = descriptor->usage();
    vkcore::ImageDescription image;
    image.mType = shape->mType;
    image.mViewType = shape->mViewType;
    image.mFormat = format->mFormat;
    // Vulkan wants height 1 for 1D images and depth 1 for all but 3D ones, so the descriptor's
    // values are replaced there.
    image.mExtent = {static_cast<uint32_t>(descriptor->width()),
                     shape->mType == VK_IMAGE_TYPE_1D ? 1u : static_cast<uint32_t>(descriptor->height()),
                     shape->mType == VK_IMAGE_TYPE_3D ? static_cast<uint32_t>(descriptor->depth()) : 1u};
    image.mMipLevels = static_cast<uint32_t>(descriptor->mipmapLevelCount());
    image.mArrayLayers = shape->mArray ? static_cast<uint32_t>(descriptor->arrayLength()) : 1u;
    // Vulkan's sample count bits equal the counts they name, so a plain cast works: 4 becomes
    // VK_SAMPLE_COUNT_4_BIT.
    image.mSamples = static_cast<VkSampleCountFlagBits>(shape->mMultisample ? descriptor->sampleCount() : 1);
    image.mSwizzle = format->mSwizzle;
    if (usage == TextureUsageUnknown) {
        // Any use: every use the format allows.
        image.mRenderTarget = format->mRenderable && (features & attachmentFeature);
        image.mStorage = (features & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) && !depth;
    } else {
        // Named uses are taken as asked. In the unknown case a format that cannot be rendered to
        // just loses that use; here, asking for it refuses the texture.
        image.mRenderTarget = usage & TextureUsageRenderTarget;
        image.mStorage = usage & TextureUsageShaderWrite;
        if (image.mRenderTarget && !format->mRenderable)
            return nullptr;
    }
    try {
        auto* texture = new TextureImpl(device.mCore);
        // The texture keeps its own reference to the device, so device() stays valid for as long
        // as the texture lives.
        texture->mDevice = Ref<DeviceImpl>::Retain(&device);
        texture->mOptions = descriptor->resourceOptions();
        texture->mImage = std::make_shared<vkcore::Image>(device.mCore, image);
        texture->mType = descriptor->textureType();
        texture->mPixelFormat = descriptor->pixelFormat();
        texture->mWidth = descriptor->width();
        // Height and depth come from the image and not the descriptor, so the getters report what
        // exists: a 1D request of 256x4 reads back as 256x1.
        texture->mHeight = image.mExtent.height;
        texture->mDepth = image.mExtent.depth;
        texture->mMipmapLevelCount = image.mMipLevels;
        texture->mSampleCount = image.mSamples;
        texture->mArrayLength = image.mArrayLayers;
        texture->mUsage = usage;
        return texture;
    } catch (const vkcore::Error& error) {
        ReportStandIn(std::string("newTexture: ") + error.what());
        return nullptr;
    }
}

namespace {

std::optional<VkSamplerAddressMode> GetAddressMode(MTL::SamplerAddressMode mode)
{
    switch (mode) {
    case MTL::SamplerAddressModeClampToEdge: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case MTL::SamplerAddressModeRepeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case MTL::SamplerAddressModeMirrorRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    // Core Vulkan has no clamp-to-zero mode; the border mode gives zeros outside the texture
    // because newSamplerState sets a transparent black border colour.
    case MTL::SamplerAddressModeClampToZero: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    case MTL::SamplerAddressModeMirrorClampToEdge: break;
    }
    return std::nullopt;
}

VkFilter GetFilter(MTL::SamplerMinMagFilter filter)
{
    return filter == MTL::SamplerMinMagFilterLinear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
}

} // namespace

MTL::SamplerState* MTL::Device::newSamplerState(const SamplerDescriptor* descriptor)
{
    DeviceImpl& device = metal_standin::Impl(this);
    const auto u = GetAddressMode(descriptor->sAddressMode());
    const auto v = GetAddressMode(descriptor->tAddressMode());
    const auto w = GetAddressMode(descriptor->rAddressMode());
    // One axis without a counterpart is enough to refuse the sampler, since another mode in its
    // place would change the picture unnoticed.
    if (!u || !v || !w)
        return nullptr;
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = GetFilter(descriptor->magFilter());
    info.minFilter = GetFilter(descriptor->minFilter());
    // Vulkan has no mode for sampling without mipmaps, so that case becomes nearest here and is
    // told apart by maxLod.
    info.mipmapMode = descriptor->mipFilter() == SamplerMipFilterLinear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                         : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = *u;
    info.addressModeV = *v;
    info.addressModeW = *w;
    info.maxAnisotropy = static_cast<float>(descriptor->maxAnisotropy());
    info.minLod = 0.0f;
    // Not mipmapped: level 0 only.
    info.maxLod = descriptor->mipFilter() == SamplerMipFilterNotMipmapped ? 0.0f : VK_LOD_CLAMP_NONE;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    try {
        auto* sampler = new SamplerImpl(device.mCore);
        sampler->mDevice = Ref<DeviceImpl>::Retain(&device);
        sampler->mSampler = std::make_shared<vkcore::Sampler>(device.mCore, info);
        return sampler;
    } catch (const vkcore::Error& error) {
        ReportStandIn(std::string("newSamplerState: ") + error.what());
        return nullptr;
    }
}

// The returned pointer is borrowed from the reference the sampler holds, so a caller that outlives
// the sampler must retain the device itself.
MTL::Device* MTL::SamplerState::device() const
{
    return static_cast<const SamplerImpl*>(this)->mDevice.get();
}
