/*
 * Translates Metal pixel and vertex formats into Vulkan ones through two fixed tables. Neither
 * function keeps state or asks a device, so a result says which Vulkan format corresponds, not
 * whether the GPU supports it for a given use. The two report a missing match differently: pixel
 * formats give an empty optional, vertex formats give VK_FORMAT_UNDEFINED, and callers have to
 * test for the one that applies.
 */
#include "Internal.h"

namespace metal_standin {

// Gives the Vulkan format for textures together with the component mapping a view needs. Most
// entries name just the format and leave the other fields at the defaults of PixelFormatInfo.
std::optional<PixelFormatInfo> GetPixelFormatInfo(MTL::PixelFormat format)
{
    using namespace MTL;
    switch (format) {
    // Stored as a single red channel, with the view's swizzle moving red into alpha and forcing
    // the colors to zero. A stored byte of 255 is thus read as (0, 0, 0, 1), as Metal defines for
    // an alpha-only format. Without the swizzle a shader would find the value in red.
    case PixelFormatA8Unorm:
        return PixelFormatInfo{VK_FORMAT_R8_UNORM,
                               {VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO,
                                VK_COMPONENT_SWIZZLE_R},
                               false};
    case PixelFormatR8Unorm: return PixelFormatInfo{VK_FORMAT_R8_UNORM};
    case PixelFormatR8Snorm: return PixelFormatInfo{VK_FORMAT_R8_SNORM};
    // Uint and Sint formats reach the shader as whole numbers and, unlike Unorm and Snorm, cannot
    // be filtered linearly, so they must not be swapped for one another even though the texel size
    // is the same.
    case PixelFormatR8Uint: return PixelFormatInfo{VK_FORMAT_R8_UINT};
    case PixelFormatR8Sint: return PixelFormatInfo{VK_FORMAT_R8_SINT};
    case PixelFormatR16Unorm: return PixelFormatInfo{VK_FORMAT_R16_UNORM};
    case PixelFormatR16Snorm: return PixelFormatInfo{VK_FORMAT_R16_SNORM};
    case PixelFormatR16Uint: return PixelFormatInfo{VK_FORMAT_R16_UINT};
    case PixelFormatR16Sint: return PixelFormatInfo{VK_FORMAT_R16_SINT};
    case PixelFormatR16Float: return PixelFormatInfo{VK_FORMAT_R16_SFLOAT};
    case PixelFormatR32Uint: return PixelFormatInfo{VK_FORMAT_R32_UINT};
    case PixelFormatR32Sint: return PixelFormatInfo{VK_FORMAT_R32_SINT};
    case PixelFormatR32Float: return PixelFormatInfo{VK_FORMAT_R32_SFLOAT};
    case PixelFormatRG16Unorm: return PixelFormatInfo{VK_FORMAT_R16G16_UNORM};
    case PixelFormatRG16Snorm: return PixelFormatInfo{VK_FORMAT_R16G16_SNORM};
    case PixelFormatRG16Uint: return PixelFormatInfo{VK_FORMAT_R16G16_UINT};
    case PixelFormatRG16Sint: return PixelFormatInfo{VK_FORMAT_R16G16_SINT};
    case PixelFormatRG16Float: return PixelFormatInfo{VK_FORMAT_R16G16_SFLOAT};
    case PixelFormatRGBA8Unorm: return PixelFormatInfo{VK_FORMAT_R8G8B8A8_UNORM};
    // The sRGB variants have the same bytes as the plain ones, but the GPU converts color to
    // linear on reads and back on writes; alpha is left as it is. Mapping one to the other would
    // shift brightness.
    case PixelFormatRGBA8Unorm_sRGB: return PixelFormatInfo{VK_FORMAT_R8G8B8A8_SRGB};
    case PixelFormatRGBA8Snorm: return PixelFormatInfo{VK_FORMAT_R8G8B8A8_SNORM};
    case PixelFormatRGBA8Uint: return PixelFormatInfo{VK_FORMAT_R8G8B8A8_UINT};
    case PixelFormatRGBA8Sint: return PixelFormatInfo{VK_FORMAT_R8G8B8A8_SINT};
    // Blue comes first in memory in both APIs, so the matching Vulkan format does the reordering
    // and no swizzle is needed.
    case PixelFormatBGRA8Unorm: return PixelFormatInfo{VK_FORMAT_B8G8R8A8_UNORM};
    case PixelFormatBGRA8Unorm_sRGB: return PixelFormatInfo{VK_FORMAT_B8G8R8A8_SRGB};
    case PixelFormatRG32Uint: return PixelFormatInfo{VK_FORMAT_R32G32_UINT};
    case PixelFormatRG32Sint: return PixelFormatInfo{VK_FORMAT_R32G32_SINT};
    case PixelFormatRG32Float: return PixelFormatInfo{VK_FORMAT_R32G32_SFLOAT};
    case PixelFormatRGBA16Unorm: return PixelFormatInfo{VK_FORMAT_R16G16B16A16_UNORM};
    case PixelFormatRGBA16Snorm: return PixelFormatInfo{VK_FORMAT_R16G16B16A16_SNORM};
    case PixelFormatRGBA16Uint: return PixelFormatInfo{VK_FORMAT_R16G16B16A16_UINT};
    case PixelFormatRGBA16Sint: return PixelFormatInfo{VK_FORMAT_R16G16B16A16_SINT};
    case PixelFormatRGBA16Float: return PixelFormatInfo{VK_FORMAT_R16G16B16A16_SFLOAT};
    case PixelFormatRGBA32Uint: return PixelFormatInfo{VK_FORMAT_R32G32B32A32_UINT};
    case PixelFormatRGBA32Sint: return PixelFormatInfo{VK_FORMAT_R32G32B32A32_SINT};
    case PixelFormatRGBA32Float: return PixelFormatInfo{VK_FORMAT_R32G32B32A32_SFLOAT};
    case PixelFormatDepth16Unorm: return PixelFormatInfo{VK_FORMAT_D16_UNORM};
    case PixelFormatDepth32Float: return PixelFormatInfo{VK_FORMAT_D32_SFLOAT};
    // The one entry with both depth and stencil. Vulkan makes support for this format optional, so
    // a device may lack it although a mapping is returned here.
    case PixelFormatDepth24Unorm_Stencil8: return PixelFormatInfo{VK_FORMAT_D24_UNORM_S8_UINT};
    // The switch has no default label, so a compiler that checks enum switches can point out a
    // format added to the enum but not handled. Values that match no case also end at the empty
    // result.
    case PixelFormatInvalid:
    case PixelFormatX24_Stencil8: // a stencil view of a depth-stencil texture: not offered
        break;
    }
    return std::nullopt;
}

// Gives the format in which a vertex attribute is fetched. The component count and width have to
// match the Metal format exactly, since they decide how many bytes are read at the attribute's
// offset.
VkFormat GetVertexFormat(MTL::VertexFormat format)
{
    using namespace MTL;
    switch (format) {
    // Without Normalized in the name, integers stay integers and the shader input must be an
    // integer type: a byte of 255 arrives as 255.
    case VertexFormatUChar2: return VK_FORMAT_R8G8_UINT;
    case VertexFormatUChar4: return VK_FORMAT_R8G8B8A8_UINT;
    case VertexFormatChar2: return VK_FORMAT_R8G8_SINT;
    case VertexFormatChar4: return VK_FORMAT_R8G8B8A8_SINT;
    // Normalized formats arrive as floats. An unsigned byte of 255 becomes 1.0 and 51 becomes 0.2;
    // for signed bytes both -127 and -128 become -1.0.
    case VertexFormatUChar2Normalized: return VK_FORMAT_R8G8_UNORM;
    case VertexFormatUChar4Normalized: return VK_FORMAT_R8G8B8A8_UNORM;
    case VertexFormatChar2Normalized: return VK_FORMAT_R8G8_SNORM;
    case VertexFormatChar4Normalized: return VK_FORMAT_R8G8B8A8_SNORM;
    case VertexFormatUShort2: return VK_FORMAT_R16G16_UINT;
    case VertexFormatUShort4: return VK_FORMAT_R16G16B16A16_UINT;
    case VertexFormatShort2: return VK_FORMAT_R16G16_SINT;
    case VertexFormatShort4: return VK_FORMAT_R16G16B16A16_SINT;
    case VertexFormatUShort2Normalized: return VK_FORMAT_R16G16_UNORM;
    case VertexFormatUShort4Normalized: return VK_FORMAT_R16G16B16A16_UNORM;
    case VertexFormatShort2Normalized: return VK_FORMAT_R16G16_SNORM;
    case VertexFormatShort4Normalized: return VK_FORMAT_R16G16B16A16_SNORM;
    case VertexFormatHalf2: return VK_FORMAT_R16G16_SFLOAT;
    case VertexFormatHalf4: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case VertexFormatFloat: return VK_FORMAT_R32_SFLOAT;
    case VertexFormatFloat2: return VK_FORMAT_R32G32_SFLOAT;
    // Three components are mapped for 32-bit types only, here 12 bytes per attribute with no
    // padding.
    case VertexFormatFloat3: return VK_FORMAT_R32G32B32_SFLOAT;
    case VertexFormatFloat4: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case VertexFormatInt: return VK_FORMAT_R32_SINT;
    case VertexFormatInt2: return VK_FORMAT_R32G32_SINT;
    case VertexFormatInt3: return VK_FORMAT_R32G32B32_SINT;
    case VertexFormatInt4: return VK_FORMAT_R32G32B32A32_SINT;
    case VertexFormatUInt: return VK_FORMAT_R32_UINT;
    case VertexFormatUInt2: return VK_FORMAT_R32G32_UINT;
    case VertexFormatUInt3: return VK_FORMAT_R32G32B32_UINT;
    case VertexFormatUInt4: return VK_FORMAT_R32G32B32A32_UINT;
    case VertexFormatUChar: return VK_FORMAT_R8_UINT;
    case VertexFormatChar: return VK_FORMAT_R8_SINT;
    case VertexFormatUCharNormalized: return VK_FORMAT_R8_UNORM;
    case VertexFormatCharNormalized: return VK_FORMAT_R8_SNORM;
    case VertexFormatUShort: return VK_FORMAT_R16_UINT;
    case VertexFormatShort: return VK_FORMAT_R16_SINT;
    case VertexFormatUShortNormalized: return VK_FORMAT_R16_UNORM;
    case VertexFormatShortNormalized: return VK_FORMAT_R16_SNORM;
    case VertexFormatHalf: return VK_FORMAT_R16_SFLOAT;
    // Also catches every other value without a case, so a caller must check for
    // VK_FORMAT_UNDEFINED before building a pipeline with the result.
    default: return VK_FORMAT_UNDEFINED; // three-component 8- and 16-bit formats: no Vulkan vertex format here
    }
}

} // namespace metal_standin
