/*
 * Maps a Vulkan format to what code that handles its texels must know: the bytes one texel takes,
 * the image aspects it has, and whether its channels are integers, and signed ones. It is a pure
 * lookup without state.
 */
#include "VulkanCore/Format.h"

namespace vkcore {

// The values in braces are, in order, bytes per texel, aspects, integer, signed integer; those
// left out keep the defaults of FormatInfo. The size is channels times channel bytes: R16G16B16A16
// is 4 * 2 = 8, so a tightly packed row of 256 texels takes 2048 bytes.
FormatInfo GetFormatInfo(VkFormat format)
{
    switch (format) {
    case VK_FORMAT_R8_UNORM: case VK_FORMAT_R8_SNORM: return {1};
    case VK_FORMAT_R8_UINT: return {1, VK_IMAGE_ASPECT_COLOR_BIT, true};
    // The last flag marks SINT formats; SNORM and SFLOAT ones leave it out although they hold
    // negative values too.
    case VK_FORMAT_R8_SINT: return {1, VK_IMAGE_ASPECT_COLOR_BIT, true, true};
    case VK_FORMAT_R16_UNORM: case VK_FORMAT_R16_SNORM: case VK_FORMAT_R16_SFLOAT: return {2};
    case VK_FORMAT_R16_UINT: return {2, VK_IMAGE_ASPECT_COLOR_BIT, true};
    case VK_FORMAT_R16_SINT: return {2, VK_IMAGE_ASPECT_COLOR_BIT, true, true};
    case VK_FORMAT_R32_SFLOAT: return {4};
    case VK_FORMAT_R32_UINT: return {4, VK_IMAGE_ASPECT_COLOR_BIT, true};
    case VK_FORMAT_R32_SINT: return {4, VK_IMAGE_ASPECT_COLOR_BIT, true, true};
    case VK_FORMAT_R16G16_UNORM: case VK_FORMAT_R16G16_SNORM: case VK_FORMAT_R16G16_SFLOAT: return {4};
    case VK_FORMAT_R16G16_UINT: return {4, VK_IMAGE_ASPECT_COLOR_BIT, true};
    case VK_FORMAT_R16G16_SINT: return {4, VK_IMAGE_ASPECT_COLOR_BIT, true, true};
    case VK_FORMAT_R8G8B8A8_UNORM: case VK_FORMAT_R8G8B8A8_SRGB: case VK_FORMAT_R8G8B8A8_SNORM:
    case VK_FORMAT_B8G8R8A8_UNORM: case VK_FORMAT_B8G8R8A8_SRGB: return {4};
    case VK_FORMAT_R8G8B8A8_UINT: return {4, VK_IMAGE_ASPECT_COLOR_BIT, true};
    case VK_FORMAT_R8G8B8A8_SINT: return {4, VK_IMAGE_ASPECT_COLOR_BIT, true, true};
    case VK_FORMAT_R32G32_SFLOAT: return {8};
    case VK_FORMAT_R32G32_UINT: return {8, VK_IMAGE_ASPECT_COLOR_BIT, true};
    case VK_FORMAT_R32G32_SINT: return {8, VK_IMAGE_ASPECT_COLOR_BIT, true, true};
    case VK_FORMAT_R16G16B16A16_UNORM: case VK_FORMAT_R16G16B16A16_SNORM: case VK_FORMAT_R16G16B16A16_SFLOAT: return {8};
    case VK_FORMAT_R16G16B16A16_UINT: return {8, VK_IMAGE_ASPECT_COLOR_BIT, true};
    case VK_FORMAT_R16G16B16A16_SINT: return {8, VK_IMAGE_ASPECT_COLOR_BIT, true, true};
    case VK_FORMAT_R32G32B32A32_SFLOAT: return {16};
    case VK_FORMAT_R32G32B32A32_UINT: return {16, VK_IMAGE_ASPECT_COLOR_BIT, true};
    case VK_FORMAT_R32G32B32A32_SINT: return {16, VK_IMAGE_ASPECT_COLOR_BIT, true, true};
    case VK_FORMAT_D16_UNORM: return {2, VK_IMAGE_ASPECT_DEPTH_BIT};
    case VK_FORMAT_D32_SFLOAT: return {4, VK_IMAGE_ASPECT_DEPTH_BIT};
    // Depth and stencil share the texel: 24 + 8 bits make the 4 bytes, and both aspects are
    // reported.
    case VK_FORMAT_D24_UNORM_S8_UINT: return {4, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT};
    // A size of 0 marks a format this table does not know, so check for it before dividing by the
    // size.
    default: return {0};
    }
}

} // namespace vkcore
