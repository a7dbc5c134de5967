#pragma once

#include "VulkanCore/Device.h"

#include <map>
#include <memory>
#include <mutex>

namespace vkcore {

struct ImageDescription {
    VkImageType mType = VK_IMAGE_TYPE_2D;
    VkImageViewType mViewType = VK_IMAGE_VIEW_TYPE_2D;
    VkFormat mFormat = VK_FORMAT_R8G8B8A8_UNORM;
    VkExtent3D mExtent{1, 1, 1};
    uint32_t mMipLevels = 1;
    uint32_t mArrayLayers = 1;
    VkSampleCountFlagBits mSamples = VK_SAMPLE_COUNT_1_BIT;
    bool mRenderTarget = false; // colour or depth attachment
    bool mStorage = false;      // written by shaders
    VkComponentMapping mSwizzle{}; // of the shader view (identity by default)
};

// An image, always in VK_IMAGE_LAYOUT_GENERAL (moved there when made), so that copies,
// sampling, storage and rendering need no layout tracking. Copies to and from any image are
// allowed (transfer usage is always added), as Metal and Direct3D 12 allow them.
class Image : public std::enable_shared_from_this<Image> {
public:
    // Throws vkcore::Error when the format cannot serve the asked usage.
    Image(std::shared_ptr<Device> device, const ImageDescription& description);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    VkImage Handle() const { return mImage; }
    const ImageDescription& Description() const { return mDescription; }
    VkImageAspectFlags Aspect() const { return mAspect; }
    bool HasUsage(VkImageUsageFlags usage) const { return (mUsage & usage) == usage; }
    // The view of every level and layer that shaders read and write.
    VkImageView ShaderView() const { return mShaderView; }
    // The same, seen as `type` (a 2D image as a 2D array of one layer, say): what a shader
    // declares decides; views other than the image's own are made on first use.
    VkImageView ShaderView(VkImageViewType type);
    // A 2D view of one level and layer, for rendering; made on first use.
    VkImageView AttachmentView(uint32_t level, uint32_t layer);

private:
    VkImageView MakeView(VkImageViewType type, uint32_t level, uint32_t levels, uint32_t layer, uint32_t layers,
                         VkComponentMapping swizzle) const;

    std::shared_ptr<Device> mDevice;
    ImageDescription mDescription;
    VkImageAspectFlags mAspect;
    VkImageUsageFlags mUsage = 0;
    VkImage mImage = VK_NULL_HANDLE;
    VkDeviceMemory mMemory = VK_NULL_HANDLE;
    VkImageView mShaderView = VK_NULL_HANDLE;
    std::mutex mViewsLock;
    std::map<std::pair<uint32_t, uint32_t>, VkImageView> mAttachmentViews;
    std::map<VkImageViewType, VkImageView> mTypedShaderViews;
};

} // namespace vkcore
