/*
 * Creates an optimally tiled Vulkan image with its own memory, moves it to the general layout and
 * hands out views of it. The constructor derives the usage flags from what the device can do with
 * the format, and throws before making any Vulkan object when a requested use is not possible.
 * ShaderView and AttachmentView then create further views on demand and cache them under
 * mViewsLock. The image owns its views, so they stay valid until its destructor runs.
 */
#include "VulkanCore/Image.h"

#include "VulkanCore/Format.h"

#include <fmt/format.h>

namespace vkcore {

Image::Image(std::shared_ptr<Device> device, const ImageDescription& description)
    : mDevice(std::move(device))
    , mDescription(description)
    , mAspect(GetFormatInfo(description.mFormat).mAspect)
{
    const VkDevice handle = mDevice->Handle();
    const VkFormatFeatureFlags features = mDevice->FormatFeatures(description.mFormat);
    // Both transfer directions are required of every image, not only of those that get copied, so
    // mUsage can hold both flags without a further check.
    if (!(features & VK_FORMAT_FEATURE_TRANSFER_DST_BIT) || !(features & VK_FORMAT_FEATURE_TRANSFER_SRC_BIT))
        throw Error(fmt::format("Vulkan format {} cannot be copied on this device", static_cast<int>(description.mFormat)),
                    VK_ERROR_FORMAT_NOT_SUPPORTED);
    mUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // Sampling is optional: without it the image is still created, but it gets no shader view
    // unless mStorage is set.
    if (features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT)
        mUsage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (description.mRenderTarget) {
        // Anything but a pure colour aspect counts as depth here, so a stencil-only format also
        // takes the depth-stencil attachment path.
        const bool depth = mAspect != VK_IMAGE_ASPECT_COLOR_BIT;
        const VkFormatFeatureFlags needed = depth ? VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT
                                                  : VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
        if (!(features & needed))
            throw Error(fmt::format("Vulkan format {} cannot be rendered to", static_cast<int>(description.mFormat)),
                        VK_ERROR_FORMAT_NOT_SUPPORTED);
        mUsage |= depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    }
    if (description.mStorage) {
        if (!(features & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT))
            throw Error(fmt::format("Vulkan format {} cannot be written by shaders", static_cast<int>(description.mFormat)),
                        VK_ERROR_FORMAT_NOT_SUPPORTED);
        mUsage |= VK_IMAGE_USAGE_STORAGE_BIT;
    }
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = description.mType;
    info.format = description.mFormat;
    info.extent = description.mExtent;
    info.mipLevels = description.mMipLevels;
    info.arrayLayers = description.mArrayLayers;
    info.samples = description.mSamples;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = mUsage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VKCORE_CHECK(vkCreateImage(handle, &info, nullptr, &mImage));
    // The destructor does not run when a constructor throws, so from here on a failure must
    // release the view, image and memory by hand.
    try {
        VkMemoryRequirements requirements;
        vkGetImageMemoryRequirements(handle, mImage, &requirements);
        VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = mDevice->FindMemoryType(requirements.memoryTypeBits, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        VKCORE_CHECK(vkAllocateMemory(handle, &allocate, nullptr, &mMemory));
        VKCORE_CHECK(vkBindImageMemory(handle, mImage, mMemory, 0));
        // An image with only transfer or attachment usage leaves mShaderView null, which
        // ShaderView then returns for any type.
        if (mUsage & (VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT))
            mShaderView = MakeView(description.mViewType, 0, description.mMipLevels, 0, description.mArrayLayers,
                                   description.mSwizzle);
        mDevice->RunNow([&](VkCommandBuffer commands) {
            VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
            barrier.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
            barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
            // Leaving the undefined layout discards the contents, which costs nothing as none have
            // been written yet.
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = mImage;
            barrier.subresourceRange = {mAspect, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
            VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
            dependency.imageMemoryBarrierCount = 1;
            dependency.pImageMemoryBarriers = &barrier;
            vkCmdPipelineBarrier2(commands, &dependency);
        });
    } catch (...) {
        if (mShaderView)
            vkDestroyImageView(handle, mShaderView, nullptr);
        vkDestroyImage(handle, mImage, nullptr);
        if (mMemory)
            vkFreeMemory(handle, mMemory, nullptr);
        throw;
    }
}

// The GPU must be done with the image and its views by now; nothing here waits for it.
Image::~Image()
{
    const VkDevice handle = mDevice->Handle();
    for (const auto& [key, view] : mAttachmentViews)
        vkDestroyImageView(handle, view, nullptr);
    for (const auto& [type, view] : mTypedShaderViews)
        vkDestroyImageView(handle, view, nullptr);
    if (mShaderView)
        vkDestroyImageView(handle, mShaderView, nullptr);
    vkDestroyImage(handle, mImage, nullptr);
    vkFreeMemory(handle, mMemory, nullptr);
}

VkImageView Image::MakeView(VkImageViewType type, uint32_t level, uint32_t levels, uint32_t layer, uint32_t layers,
                            VkComponentMapping swizzle) const
{
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = mImage;
    info.viewType = type;
    info.format = mDescription.mFormat;
    info.components = swizzle;
    // Depth-stencil images are read by shaders through their depth aspect.
    const VkImageAspectFlags aspect = mAspect & VK_IMAGE_ASPECT_DEPTH_BIT ? VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT} : mAspect;
    info.subresourceRange = {aspect, level, levels, layer, layers};
    VkImageView view = VK_NULL_HANDLE;
    VKCORE_CHECK(vkCreateImageView(mDevice->Handle(), &info, nullptr, &view));
    return view;
}

// The default type is answered without the lock because mShaderView is not changed after
// construction. Other types are made once, under the lock, over all levels and layers.
VkImageView Image::ShaderView(VkImageViewType type)
{
    if (type == mDescription.mViewType || !mShaderView)
        return mShaderView;
    const std::lock_guard lock(mViewsLock);
    // The lookup inserts a null entry, so if MakeView throws, the entry stays null and the next
    // call tries again.
    VkImageView& view = mTypedShaderViews[type];
    if (!view)
        view = MakeView(type, 0, mDescription.mMipLevels, 0, mDescription.mArrayLayers, mDescription.mSwizzle);
    return view;
}

// Gives a view of a single level and layer: level 2 of layer 3 has the range {mAspect, 2, 1, 3,
// 1}. It does not go through MakeView because attachments need the full aspect and no swizzle;
// info.components stays zero, which is the identity mapping.
VkImageView Image::AttachmentView(uint32_t level, uint32_t layer)
{
    const std::lock_guard lock(mViewsLock);
    auto& view = mAttachmentViews[{level, layer}];
    if (!view) {
        const VkImageViewType type = mDescription.mType == VK_IMAGE_TYPE_1D ? VK_IMAGE_VIEW_TYPE_1D : VK_IMAGE_VIEW_TYPE_2D;
        VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        info.image = mImage;
        info.viewType = type;
        info.format = mDescription.mFormat;
        info.subresourceRange = {mAspect, level, 1, layer, 1};
        VKCORE_CHECK(vkCreateImageView(mDevice->Handle(), &info, nullptr, &view));
    }
    return view;
}

} // namespace vkcore
