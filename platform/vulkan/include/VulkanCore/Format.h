#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace vkcore {

// Byte size and aspect of a format; copies and views need them.
struct FormatInfo {
    uint32_t mBytesPerTexel = 0; // 0: not a format the stand-ins copy
    VkImageAspectFlags mAspect = VK_IMAGE_ASPECT_COLOR_BIT;
    bool mInteger = false;       // integer colour format: clears take integer values
    bool mSigned = false;
};
FormatInfo GetFormatInfo(VkFormat format);

} // namespace vkcore
