/*
 * Translates the framework's enumerations into their Direct3D 12 counterparts. Most go through
 * constant tables in which an enumerator's numeric value is the index, so the order of the entries
 * must follow the enumeration's declaration. Most lookups throw for a value outside their table;
 * the descriptor heap type, the blend and the blend operation return a fallback instead. Fill and
 * cull modes are compared directly and have no table.
 */
#include "PluginBase/Render/DX12/ConstantsDX12.h"

#include "PluginBase/AE/Exception.h"

#include <array>

namespace qe::render {

namespace {

// A framework enumeration's native values, indexed by the enumerator's value. The kind names the
// mapping in the message of a refused value.
template <class Value, class Native, size_t N>
struct TableDX12 {
    const char* mKind;
    std::array<Native, N> mNatives;

    // Throws for a value outside the table.
    Native At(Value value) const
    {
        // Widened to a signed 64-bit value, so a negative enumerator is caught by the first test
        // and not turned into a huge index. The message then shows the value as it was given.
        const auto index = static_cast<int64_t>(value);
        if (index < 0 || index >= static_cast<int64_t>(N))
            QE_THROW(kErrInternalStructDamaged, "Failed to get the DX12 {} for the value of {}", mKind, index);
        return mNatives[static_cast<size_t>(index)];
    }

    // The fallback for a value outside the table.
    Native Or(Value value, Native fallback) const
    {
        // The same range test as in At, but a value outside the table is not reported: the caller
        // gets the fallback and cannot tell it from a regular entry with the same value.
        const auto index = static_cast<int64_t>(value);
        return index >= 0 && index < static_cast<int64_t>(N) ? mNatives[static_cast<size_t>(index)] : fallback;
    }
};

// Only the enumeration is named by the caller. The native type comes from the first entry and the
// size from the number of entries: two index formats give a table of size 2, where 1 yields
// DXGI_FORMAT_R32_UINT and 2 throws.
template <class Value, class Native, class... Natives>
constexpr TableDX12<Value, Native, 1 + sizeof...(Natives)> MakeTable(const char* kind, Native first, Natives... rest)
{
    return {kind, {first, rest...}};
}

// The format is held in one byte; only that byte is looked at.
constexpr auto kFormats = MakeTable<uint8_t>("format",
    DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_UINT, DXGI_FORMAT_R32G32B32A32_SINT,
    DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_UNORM,
    DXGI_FORMAT_R16G16B16A16_UINT, DXGI_FORMAT_R16G16B16A16_SNORM, DXGI_FORMAT_R16G16B16A16_SINT,
    DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_UINT, DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R8G8B8A8_UNORM,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UINT, DXGI_FORMAT_R8G8B8A8_SNORM, DXGI_FORMAT_R8G8B8A8_SINT,
    DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16_UINT, DXGI_FORMAT_R16G16_SNORM,
    DXGI_FORMAT_R16G16_SINT, DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_UINT, DXGI_FORMAT_R32_SINT,
    DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_X24_TYPELESS_G8_UINT, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_D16_UNORM,
    DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UINT, DXGI_FORMAT_R16_SNORM, DXGI_FORMAT_R16_SINT, DXGI_FORMAT_R8_UNORM,
    DXGI_FORMAT_R8_UINT, DXGI_FORMAT_R8_SNORM, DXGI_FORMAT_R8_SINT, DXGI_FORMAT_A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM,
    DXGI_FORMAT_B8G8R8A8_UNORM_SRGB);
// Stops the build when an entry is added or lost. It cannot notice two entries that have changed
// places.
static_assert(kFormats.mNatives.size() == 42, "one entry for each framework format");

// Numbered independently of the texture states: 1 is the copy destination here, but the pixel
// shader resource there.
constexpr auto kBufferStates = MakeTable<BufferState>("buffer state",
    D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COPY_SOURCE,
    D3D12_RESOURCE_STATE_GENERIC_READ, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);

// The fourth entry joins two states, for a texture read by pixel shaders and other stages alike.
// The flags are joined as integers, and the result is cast back because an int does not convert to
// the enumeration by itself.
constexpr auto kTextureStates = MakeTable<TextureState>("resource state",
    D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
    D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE,
    static_cast<D3D12_RESOURCE_STATES>(int{D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE} |
                                       int{D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE}),
    D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_DEPTH_WRITE, D3D12_RESOURCE_STATE_DEPTH_READ,
    D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_STATE_RESOLVE_DEST,
    D3D12_RESOURCE_STATE_RESOLVE_SOURCE, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);

constexpr auto kHeapTypes = MakeTable<ResourceHeapType>("heap type",
    D3D12_HEAP_TYPE_DEFAULT, D3D12_HEAP_TYPE_UPLOAD, D3D12_HEAP_TYPE_READBACK);

constexpr auto kDimensions = MakeTable<TextureType>("resource diamension",
    D3D12_RESOURCE_DIMENSION_TEXTURE1D, D3D12_RESOURCE_DIMENSION_TEXTURE2D, D3D12_RESOURCE_DIMENSION_TEXTURE3D);

// The value is an index, not a set of bits. Joining 1 and 2 gives 3, which is outside this table
// and throws.
constexpr auto kBufferFlags = MakeTable<BufferFlags>("resource flags",
    D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE);

// Values 1 and 2 both map to the render target flag. As with the buffer flags, one value selects
// one entry, so values must not be joined.
constexpr auto kTextureFlags = MakeTable<TextureFlags>("resource flags",
    D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET,
    D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS,
    D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE);

// Starts with an undefined entry, while the topology types below start with points. The numbers
// therefore do not match: a triangle list is 4 here, the triangle type is 2 there.
constexpr auto kTopologies = MakeTable<PrimitiveTopology>("primitive topology",
    D3D_PRIMITIVE_TOPOLOGY_UNDEFINED, D3D_PRIMITIVE_TOPOLOGY_POINTLIST, D3D_PRIMITIVE_TOPOLOGY_LINELIST,
    D3D_PRIMITIVE_TOPOLOGY_LINESTRIP, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST, D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);

constexpr auto kTopologyTypes = MakeTable<PrimitiveTopologyType>("primitive topology type",
    D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);

constexpr auto kIndexFormats = MakeTable<IndexFormat>("index format", DXGI_FORMAT_R16_UINT, DXGI_FORMAT_R32_UINT);

// A filter type describes one stage, such as minification or the choice of mip level, and is not a
// complete D3D12_FILTER.
constexpr auto kFilterTypes = MakeTable<SamplerFilter>("texture filter type",
    D3D12_FILTER_TYPE_POINT, D3D12_FILTER_TYPE_LINEAR);

constexpr auto kAddressModes = MakeTable<TextureAddressMode>("texture address mode",
    D3D12_TEXTURE_ADDRESS_MODE_WRAP, D3D12_TEXTURE_ADDRESS_MODE_MIRROR, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);

// Six framework types fall onto four native ones: 0 and 1 are both shader resource views, 2 and 3
// both unordered access views. The mapping cannot be reversed.
constexpr auto kRangeTypes = MakeTable<DescriptorRangeType>("descriptor range type",
    D3D12_DESCRIPTOR_RANGE_TYPE_SRV, D3D12_DESCRIPTOR_RANGE_TYPE_SRV, D3D12_DESCRIPTOR_RANGE_TYPE_UAV,
    D3D12_DESCRIPTOR_RANGE_TYPE_UAV, D3D12_DESCRIPTOR_RANGE_TYPE_CBV, D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER);

constexpr auto kVisibilities = MakeTable<ShaderVisibility>("shager visibility",
    D3D12_SHADER_VISIBILITY_ALL, D3D12_SHADER_VISIBILITY_VERTEX, D3D12_SHADER_VISIBILITY_PIXEL);

// Read through Or, so a value past the last entry does not throw.
constexpr auto kHeapTypesOfDescriptors = MakeTable<DescriptorHeapType>("descriptor heap type",
    D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, D3D12_DESCRIPTOR_HEAP_TYPE_DSV,
    D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);

constexpr auto kBlends = MakeTable<Blend>("blend",
    D3D12_BLEND_ZERO, D3D12_BLEND_ONE, D3D12_BLEND_SRC_COLOR, D3D12_BLEND_INV_SRC_COLOR, D3D12_BLEND_SRC_ALPHA,
    D3D12_BLEND_INV_SRC_ALPHA, D3D12_BLEND_DEST_ALPHA, D3D12_BLEND_INV_DEST_ALPHA, D3D12_BLEND_DEST_COLOR,
    D3D12_BLEND_INV_DEST_COLOR);

constexpr auto kBlendOps = MakeTable<BlendOp>("blend operation",
    D3D12_BLEND_OP_ADD, D3D12_BLEND_OP_SUBTRACT, D3D12_BLEND_OP_REV_SUBTRACT, D3D12_BLEND_OP_MIN, D3D12_BLEND_OP_MAX);

} // namespace

// The cast picks the byte the table is indexed by: 13 gives DXGI_FORMAT_R8G8B8A8_UNORM, and 42 is
// the first value to be refused.
DXGI_FORMAT GetFormatDX12(Format format) { return kFormats.At(static_cast<uint8_t>(format)); }
// The argument's type selects between this table and the texture one, so the same number can give
// different native states.
D3D12_RESOURCE_STATES GetResourceStateDX12(BufferState state) { return kBufferStates.At(state); }
D3D12_RESOURCE_STATES GetResourceStateDX12(TextureState state) { return kTextureStates.At(state); }
D3D12_HEAP_TYPE GetHeapTypeDX12(ResourceHeapType type) { return kHeapTypes.At(type); }
D3D12_RESOURCE_DIMENSION GetResourceDiamensionDX12(TextureType type) { return kDimensions.At(type); }
D3D12_RESOURCE_FLAGS GetResourceFlagsDX12(BufferFlags flags) { return kBufferFlags.At(flags); }
D3D12_RESOURCE_FLAGS GetResourceFlagsDX12(TextureFlags flags) { return kTextureFlags.At(flags); }
D3D_PRIMITIVE_TOPOLOGY GetPrimitiveTopologyDX12(PrimitiveTopology topology) { return kTopologies.At(topology); }
D3D12_PRIMITIVE_TOPOLOGY_TYPE GetPrimitiveTopologyTypeDX12(PrimitiveTopologyType type) { return kTopologyTypes.At(type); }
DXGI_FORMAT GetIndexFormatDX12(IndexFormat format) { return kIndexFormats.At(format); }
D3D12_FILTER_TYPE GetFilterTypeDX12(SamplerFilter filter) { return kFilterTypes.At(filter); }
D3D12_TEXTURE_ADDRESS_MODE GetTextureAddressModeDX12(TextureAddressMode mode) { return kAddressModes.At(mode); }
D3D12_DESCRIPTOR_RANGE_TYPE GetNativeRangeType(DescriptorRangeType type) { return kRangeTypes.At(type); }
D3D12_SHADER_VISIBILITY GetNativeShaderVisibility(ShaderVisibility visibility) { return kVisibilities.At(visibility); }

D3D12_DESCRIPTOR_HEAP_TYPE GetDescriptorHeapTypeDX12(DescriptorHeapType type)
{
    // NUM_TYPES is the count of the native heap types and names none of them, so an unknown value
    // stays recognizable in the result.
    return kHeapTypesOfDescriptors.Or(type, D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES);
}

// Here the fallbacks are valid settings: an unknown blend factor acts as zero and an unknown
// operation as an addition.
D3D12_BLEND GetBlendDX12(Blend blend) { return kBlends.Or(blend, D3D12_BLEND_ZERO); }
D3D12_BLEND_OP GetBlendOpDX12(BlendOp op) { return kBlendOps.Or(op, D3D12_BLEND_OP_ADD); }

D3D12_FILL_MODE GetFillModeDX12(FillMode mode)
{
    // Any value other than Wireframe gives solid filling, including one that the enumeration does
    // not define.
    return mode == FillMode::Wireframe ? D3D12_FILL_MODE_WIREFRAME : D3D12_FILL_MODE_SOLID;
}

D3D12_CULL_MODE GetCullModeDX12(CullMode mode)
{
    // Whatever is neither Front nor Back turns culling off, so an unknown value draws both sides
    // and hides no triangles.
    return mode == CullMode::Front ? D3D12_CULL_MODE_FRONT : mode == CullMode::Back ? D3D12_CULL_MODE_BACK : D3D12_CULL_MODE_NONE;
}

} // namespace qe::render
