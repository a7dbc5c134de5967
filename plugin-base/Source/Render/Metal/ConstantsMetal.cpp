/*
 * Translates the framework's enums and texture descriptions into the matching Metal values.
 * Formats go through two tables indexed by the format's numeric value, and nearly all the rest are
 * switches without a default branch, where a value outside the listed cases drops to the throw
 * below. Two conversions differ: buffer options fall back to shared storage, and the texture
 * storage mode is a plain test that never throws. Nothing here keeps state.
 */
#include "PluginBase/Render/Metal/ConstantsMetal.h"

#include "PluginBase/AE/Exception.h"

#include <array>
#include <optional>

namespace qe::render {

namespace {

constexpr auto kFail = kErrInternalStructDamaged;

// Indexed by the framework format's value; nullopt where Metal has no pixel format for it.
constexpr std::array<std::optional<MTL::PixelFormat>, 42> kPixelFormats = {
    MTL::PixelFormatInvalid,       MTL::PixelFormatRGBA32Float,  MTL::PixelFormatRGBA32Uint,
    MTL::PixelFormatRGBA32Sint,    std::nullopt,                 MTL::PixelFormatRGBA16Float,
    MTL::PixelFormatRGBA16Unorm,   MTL::PixelFormatRGBA16Uint,   MTL::PixelFormatRGBA16Snorm,
    MTL::PixelFormatRGBA16Sint,    MTL::PixelFormatRG32Float,    MTL::PixelFormatRG32Uint,
    MTL::PixelFormatRG32Sint,      MTL::PixelFormatRGBA8Unorm,   MTL::PixelFormatRGBA8Unorm_sRGB,
    MTL::PixelFormatRGBA8Uint,     MTL::PixelFormatRGBA8Snorm,   MTL::PixelFormatRGBA8Sint,
    MTL::PixelFormatRG16Float,     MTL::PixelFormatRG16Unorm,    MTL::PixelFormatRG16Uint,
    MTL::PixelFormatRG16Snorm,     MTL::PixelFormatRG16Sint,     MTL::PixelFormatDepth32Float,
    MTL::PixelFormatR32Float,      MTL::PixelFormatR32Uint,      MTL::PixelFormatR32Sint,
    MTL::PixelFormatDepth24Unorm_Stencil8, MTL::PixelFormatX24_Stencil8, MTL::PixelFormatR16Float,
    MTL::PixelFormatDepth16Unorm,  MTL::PixelFormatR16Unorm,     MTL::PixelFormatR16Uint,
    MTL::PixelFormatR16Snorm,      MTL::PixelFormatR16Sint,      MTL::PixelFormatR8Unorm,
    MTL::PixelFormatR8Uint,        MTL::PixelFormatR8Snorm,      MTL::PixelFormatR8Sint,
    MTL::PixelFormatA8Unorm,       MTL::PixelFormatBGRA8Unorm,   MTL::PixelFormatBGRA8Unorm_sRGB,
};

// Indexed by the framework format's value; Invalid (other than for Unknown) where refused.
constexpr std::array<MTL::VertexFormat, 42> kVertexFormats = {
    MTL::VertexFormatInvalid,           MTL::VertexFormatFloat4,           MTL::VertexFormatUInt4,
    MTL::VertexFormatInt4,              MTL::VertexFormatFloat3,           MTL::VertexFormatHalf4,
    MTL::VertexFormatUShort4Normalized, MTL::VertexFormatUShort4,          MTL::VertexFormatShort4Normalized,
    MTL::VertexFormatShort4,            MTL::VertexFormatFloat2,           MTL::VertexFormatUInt2,
    MTL::VertexFormatInt2,              MTL::VertexFormatUChar4Normalized, MTL::VertexFormatInvalid,
    MTL::VertexFormatUChar4,            MTL::VertexFormatChar4Normalized,  MTL::VertexFormatChar4,
    MTL::VertexFormatHalf2,             MTL::VertexFormatUShort2Normalized, MTL::VertexFormatUShort2,
    MTL::VertexFormatShort2Normalized,  MTL::VertexFormatShort2,           MTL::VertexFormatInvalid,
    MTL::VertexFormatFloat,             MTL::VertexFormatUInt,             MTL::VertexFormatInt,
    MTL::VertexFormatInvalid,           MTL::VertexFormatInvalid,          MTL::VertexFormatHalf,
    MTL::VertexFormatInvalid,           MTL::VertexFormatUShortNormalized, MTL::VertexFormatUShort,
    MTL::VertexFormatShortNormalized,   MTL::VertexFormatShort,            MTL::VertexFormatUCharNormalized,
    MTL::VertexFormatUChar,             MTL::VertexFormatCharNormalized,   MTL::VertexFormatChar,
    MTL::VertexFormatUCharNormalized,   MTL::VertexFormatInvalid,          MTL::VertexFormatInvalid,
};

// Scoped enums do not convert to a number by themselves, so the error messages print them through
// this cast.
template <class T>
auto Value(T value)
{
    return static_cast<int64_t>(value);
}

} // namespace

// The enum's own value is the table index, so a change to the order of Format must be made in both
// tables too, or later entries shift. Format 0 is accepted and gives PixelFormatInvalid, because
// its entry holds a value.
MTL::PixelFormat GetPixelFormatMetal(Format format)
{
    // The table's only empty entry, index 4, would be refused below as well; testing here first
    // puts the format's name in the message.
    if (format == Format::R32G32B32_FLOAT)
        QE_THROW(kFail, "Format::R32G32B32_FLOAT can't be used as Metal pixel format");
    const auto index = static_cast<size_t>(format);
    // The size test has to come first, as reading past the 42 entries is undefined.
    if (index >= kPixelFormats.size() || !kPixelFormats[index])
        QE_THROW(kFail, "Failed to get the Metal pixel format for the value of {}", index);
    return *kPixelFormats[index];
}

// Inverse of GetPixelFormatMetal by linear search. The entries all differ, so a format converted
// there comes back unchanged: RGBA8Unorm is found at 13 and gives the Format of value 13.
Format GetFormatFromMetal(MTL::PixelFormat format)
{
    // Starts at 1 so that PixelFormatInvalid is refused and not returned as format 0. The empty
    // entry at 4 compares unequal to any format and needs no test.
    for (size_t i = 1; i < kPixelFormats.size(); ++i)
        if (kPixelFormats[i] == format)
            return static_cast<Format>(i);
    QE_THROW(kFail, "Unsupported metal texture format of {}", Value(format));
}

MTL::VertexFormat GetVertexFormatMetal(Format format)
{
    const auto index = static_cast<size_t>(format);
    // Invalid marks a refused format at every index but 0, where it is the answer. The sRGB, depth
    // and BGRA entries are refused this way: index 14 throws, while index 13 gives
    // UChar4Normalized.
    if (index >= kVertexFormats.size() || (index != 0 && kVertexFormats[index] == MTL::VertexFormatInvalid))
        QE_THROW(kFail, "Failed to get the Metal vertex format for the value of {}", index);
    return kVertexFormats[index];
}

// Sample counts of 0 and 1 both mean no multisampling. Only 2D textures look at the count, and 3D
// textures ignore the array flag too. A 2D array with 4 samples gives
// TextureType2DMultisampleArray, with 1 sample TextureType2DArray.
MTL::TextureType GetTextureTypeMetal(const TextureDescription& description)
{
    const bool multisampled = description.mSampleCount >= 2;
    switch (description.mType) {
    case TextureType::Texture1D: return description.mIsArray ? MTL::TextureType1DArray : MTL::TextureType1D;
    case TextureType::Texture2D:
        if (multisampled)
            return description.mIsArray ? MTL::TextureType2DMultisampleArray : MTL::TextureType2DMultisample;
        return description.mIsArray ? MTL::TextureType2DArray : MTL::TextureType2D;
    case TextureType::Texture3D: return MTL::TextureType3D;
    }
    QE_THROW(kFail, "Failed to get the Metal texture type for the value of {}", Value(description.mType));
}

// Compares whole values and does not test bits, so a combination works only if it has an
// enumerator and a case of its own, as RenderTargetShaderResource does.
MTL::TextureUsage GetTextureUsageMetal(TextureFlags flags)
{
    switch (flags) {
    case TextureFlags::ShaderResource: return MTL::TextureUsageShaderRead;
    case TextureFlags::RenderTarget: return MTL::TextureUsageRenderTarget;
    case TextureFlags::RenderTargetShaderResource: return MTL::TextureUsageRenderTarget | MTL::TextureUsageShaderRead;
    // Unknown tells Metal nothing about the use, so it rules none out.
    case TextureFlags::DepthStencil: return MTL::TextureUsageUnknown;
    case TextureFlags::UnorderedAccess: return MTL::TextureUsageShaderRead | MTL::TextureUsageShaderWrite;
    case TextureFlags::DenyShaderResource: return MTL::TextureUsageUnknown;
    }
    QE_THROW(kFail, "Failed to get the Metal texture usage for the value of {}", Value(flags));
}

// Must agree with GetTextureStorageModeMetal on Default and Upload. Private memory is reachable by
// the GPU only; managed memory can also be written by the CPU.
MTL::ResourceOptions GetTextureResourceOptionsMetal(ResourceHeapType heapType)
{
    switch (heapType) {
    case ResourceHeapType::Default: return MTL::ResourceStorageModePrivate;
    case ResourceHeapType::Upload: return MTL::ResourceStorageModeManaged;
    case ResourceHeapType::Readback: QE_THROW(kFail, "Texture can't use Readback heap type");
    }
    QE_THROW(kFail, "Failed to get the Metal texture resource options for the value of {}", Value(heapType));
}

// Whatever is not Upload becomes private, so the refusal of Readback textures rests on
// GetTextureResourceOptionsMetal.
MTL::StorageMode GetTextureStorageModeMetal(ResourceHeapType heapType)
{
    return heapType == ResourceHeapType::Upload ? MTL::StorageModeManaged : MTL::StorageModePrivate;
}

MTL::ResourceOptions GetBufferResourceOptionsMetal(ResourceHeapType heapType, bool unifiedMemory)
{
    switch (heapType) {
    case ResourceHeapType::Default: return MTL::ResourceStorageModePrivate;
    // Write-combined memory suits CPU writes in sequence but is very slow to read, so the CPU
    // should only write to upload buffers.
    case ResourceHeapType::Upload: return MTL::ResourceStorageModeManaged | MTL::ResourceCPUCacheModeWriteCombined;
    case ResourceHeapType::Readback:
        // With unified memory the CPU can read the GPU's own storage in shared mode. Managed
        // storage has a separate CPU copy, which is current only after a synchronizeResource blit,
        // such as those CopyCommandEncoderMetal encodes in EndEncoding.
        return unifiedMemory ? MTL::ResourceStorageModeShared : MTL::ResourceStorageModeManaged;
    }
    // Reached by a value outside the cases, which gets a buffer the CPU can access instead of an
    // exception.
    return MTL::ResourceStorageModeShared | MTL::ResourceCPUCacheModeDefaultCache;
}

MTL::SamplerMinMagFilter GetMinMagFilterMetal(SamplerFilter filter)
{
    switch (filter) {
    case SamplerFilter::Nearest: return MTL::SamplerMinMagFilterNearest;
    case SamplerFilter::Linear: return MTL::SamplerMinMagFilterLinear;
    }
    QE_THROW(kFail, "Failed to get the Metal min mag filter type for the value of {}", Value(filter));
}

// Neither result is SamplerMipFilterNotMipmapped, Metal's default, so a sampler given one of them
// does use mip levels.
MTL::SamplerMipFilter GetMipFilterMetal(SamplerFilter filter)
{
    switch (filter) {
    case SamplerFilter::Nearest: return MTL::SamplerMipFilterNearest;
    case SamplerFilter::Linear: return MTL::SamplerMipFilterLinear;
    }
    QE_THROW(kFail, "Failed to get the Metal mip filter type for the value of {}", Value(filter));
}

MTL::SamplerAddressMode GetAddressModeMetal(TextureAddressMode mode)
{
    switch (mode) {
    case TextureAddressMode::Wrap: return MTL::SamplerAddressModeRepeat;
    case TextureAddressMode::Mirror: return MTL::SamplerAddressModeMirrorRepeat;
    case TextureAddressMode::Clamp: return MTL::SamplerAddressModeClampToEdge;
    }
    QE_THROW(kFail, "Failed to get the Metal sampler address mode for the value of {}", Value(mode));
}

// The Inv factors are one minus the named value: with a source alpha of 0.25, InvSrcAlpha weighs
// by 0.75.
MTL::BlendFactor GetBlendFactorMetal(Blend blend)
{
    switch (blend) {
    case Blend::Zero: return MTL::BlendFactorZero;
    case Blend::One: return MTL::BlendFactorOne;
    case Blend::SrcColor: return MTL::BlendFactorSourceColor;
    case Blend::InvSrcColor: return MTL::BlendFactorOneMinusSourceColor;
    case Blend::SrcAlpha: return MTL::BlendFactorSourceAlpha;
    case Blend::InvSrcAlpha: return MTL::BlendFactorOneMinusSourceAlpha;
    case Blend::DestAlpha: return MTL::BlendFactorDestinationAlpha;
    case Blend::InvDestAlpha: return MTL::BlendFactorOneMinusDestinationAlpha;
    case Blend::DestColor: return MTL::BlendFactorDestinationColor;
    case Blend::InvDestColor: return MTL::BlendFactorOneMinusDestinationColor;
    }
    QE_THROW(kFail, "Failed to get the Metal blend type for the value of {}", Value(blend));
}

MTL::BlendOperation GetBlendOperationMetal(BlendOp operation)
{
    switch (operation) {
    case BlendOp::Add: return MTL::BlendOperationAdd;
    case BlendOp::Subtract: return MTL::BlendOperationSubtract;
    case BlendOp::RevSubtract: return MTL::BlendOperationReverseSubtract;
    case BlendOp::Min: return MTL::BlendOperationMin;
    case BlendOp::Max: return MTL::BlendOperationMax;
    }
    QE_THROW(kFail, "Failed to get the Metal blend operation type for the value of {}", Value(operation));
}

// Gives only the class of primitive, which a pipeline is built with. The exact type from
// GetPrimitiveTypeMetal is chosen per draw and has to belong to that class: TriangleList and
// TriangleStrip both need Triangle.
MTL::PrimitiveTopologyClass GetPrimitiveTopologyTypeMetal(PrimitiveTopologyType type)
{
    switch (type) {
    case PrimitiveTopologyType::Point: return MTL::PrimitiveTopologyClassPoint;
    case PrimitiveTopologyType::Line: return MTL::PrimitiveTopologyClassLine;
    case PrimitiveTopologyType::Triangle: return MTL::PrimitiveTopologyClassTriangle;
    }
    QE_THROW(kFail, "Failed to get the Metal primitive topology for the value of {}", Value(type));
}

MTL::PrimitiveType GetPrimitiveTypeMetal(PrimitiveTopology topology)
{
    switch (topology) {
    case PrimitiveTopology::PointList: return MTL::PrimitiveTypePoint;
    case PrimitiveTopology::LineList: return MTL::PrimitiveTypeLine;
    case PrimitiveTopology::LineStrip: return MTL::PrimitiveTypeLineStrip;
    case PrimitiveTopology::TriangleList: return MTL::PrimitiveTypeTriangle;
    case PrimitiveTopology::TriangleStrip: return MTL::PrimitiveTypeTriangleStrip;
    // Has no Metal counterpart, so it leaves the switch and ends in the throw.
    case PrimitiveTopology::Undefined: break;
    }
    QE_THROW(kFail, "Failed to get the Metal primitive type for the value of {}", Value(topology));
}

MTL::IndexType GetIndexFormatMetal(IndexFormat format)
{
    switch (format) {
    case IndexFormat::Uint16: return MTL::IndexTypeUInt16;
    case IndexFormat::Uint32: return MTL::IndexTypeUInt32;
    }
    QE_THROW(kFail, "Failed to get the Metal index format for the value of {}", Value(format));
}

// Load keeps what the attachment held before the pass and Clear fills it with the clear value.
// DontCare leaves the contents undefined, so it suits only passes that overwrite every pixel they
// later need.
MTL::LoadAction GetLoadActionMetal(LoadAction action)
{
    switch (action) {
    case LoadAction::DontCare: return MTL::LoadActionDontCare;
    case LoadAction::Load: return MTL::LoadActionLoad;
    case LoadAction::Clear: return MTL::LoadActionClear;
    }
    QE_THROW(kFail, "Failed to get Metal load action");
}

} // namespace qe::render
