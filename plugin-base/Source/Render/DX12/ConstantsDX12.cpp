#include "PluginBase/Render/DX12/ConstantsDX12.h"

#include "PluginBase/AE/Exception.h"

#include <array>

namespace qe::render {

namespace {

// A table indexed by the framework value; a value outside it throws with the kind's message.
template <class Native, size_t N, class Value>
Native Look(const std::array<Native, N>& table, Value value, const char* kind)
{
    const auto index = static_cast<int64_t>(value);
    if (index < 0 || index >= static_cast<int64_t>(N))
        QE_THROW(kErrInternalStructDamaged, "Failed to get the DX12 {} for the value of {}", kind, index);
    return table[static_cast<size_t>(index)];
}

template <class Native, size_t N, class Value>
Native LookOr(const std::array<Native, N>& table, Value value, Native fallback)
{
    const auto index = static_cast<int64_t>(value);
    return index >= 0 && index < static_cast<int64_t>(N) ? table[static_cast<size_t>(index)] : fallback;
}

constexpr std::array<DXGI_FORMAT, 42> kFormats{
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
    DXGI_FORMAT_B8G8R8A8_UNORM_SRGB};

} // namespace

DXGI_FORMAT GetFormatDX12(Format format)
{
    // The format is held in one byte; only that byte is looked at.
    return Look(kFormats, static_cast<uint8_t>(format), "format");
}

D3D12_RESOURCE_STATES GetResourceStateDX12(BufferState state)
{
    static constexpr std::array<D3D12_RESOURCE_STATES, 5> kStates{
        D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COPY_SOURCE,
        D3D12_RESOURCE_STATE_GENERIC_READ, D3D12_RESOURCE_STATE_UNORDERED_ACCESS};
    return Look(kStates, state, "buffer state");
}

D3D12_RESOURCE_STATES GetResourceStateDX12(TextureState state)
{
    static constexpr std::array<D3D12_RESOURCE_STATES, 12> kStates{
        D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
        D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE,
        static_cast<D3D12_RESOURCE_STATES>(D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE |
                                           D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE),
        D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_DEPTH_WRITE, D3D12_RESOURCE_STATE_DEPTH_READ,
        D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_STATE_RESOLVE_DEST,
        D3D12_RESOURCE_STATE_RESOLVE_SOURCE, D3D12_RESOURCE_STATE_UNORDERED_ACCESS};
    return Look(kStates, state, "resource state");
}

D3D12_HEAP_TYPE GetHeapTypeDX12(ResourceHeapType type)
{
    static constexpr std::array<D3D12_HEAP_TYPE, 3> kTypes{D3D12_HEAP_TYPE_DEFAULT, D3D12_HEAP_TYPE_UPLOAD,
                                                           D3D12_HEAP_TYPE_READBACK};
    return Look(kTypes, type, "heap type");
}

D3D12_RESOURCE_DIMENSION GetResourceDiamensionDX12(TextureType type)
{
    static constexpr std::array<D3D12_RESOURCE_DIMENSION, 3> kDimensions{
        D3D12_RESOURCE_DIMENSION_TEXTURE1D, D3D12_RESOURCE_DIMENSION_TEXTURE2D, D3D12_RESOURCE_DIMENSION_TEXTURE3D};
    return Look(kDimensions, type, "resource diamension");
}

D3D12_RESOURCE_FLAGS GetResourceFlagsDX12(BufferFlags flags)
{
    static constexpr std::array<D3D12_RESOURCE_FLAGS, 3> kFlags{
        D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE};
    return Look(kFlags, flags, "resource flags");
}

D3D12_RESOURCE_FLAGS GetResourceFlagsDX12(TextureFlags flags)
{
    static constexpr std::array<D3D12_RESOURCE_FLAGS, 6> kFlags{
        D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET,
        D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS,
        D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE};
    return Look(kFlags, flags, "resource flags");
}

D3D_PRIMITIVE_TOPOLOGY GetPrimitiveTopologyDX12(PrimitiveTopology topology)
{
    static constexpr std::array<D3D_PRIMITIVE_TOPOLOGY, 6> kTopologies{
        D3D_PRIMITIVE_TOPOLOGY_UNDEFINED, D3D_PRIMITIVE_TOPOLOGY_POINTLIST, D3D_PRIMITIVE_TOPOLOGY_LINELIST,
        D3D_PRIMITIVE_TOPOLOGY_LINESTRIP, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST, D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP};
    return Look(kTopologies, topology, "primitive topology");
}

D3D12_PRIMITIVE_TOPOLOGY_TYPE GetPrimitiveTopologyTypeDX12(PrimitiveTopologyType type)
{
    static constexpr std::array<D3D12_PRIMITIVE_TOPOLOGY_TYPE, 3> kTypes{
        D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE};
    return Look(kTypes, type, "primitive topology type");
}

DXGI_FORMAT GetIndexFormatDX12(IndexFormat format)
{
    static constexpr std::array<DXGI_FORMAT, 2> kFormats{DXGI_FORMAT_R16_UINT, DXGI_FORMAT_R32_UINT};
    return Look(kFormats, format, "index format");
}

D3D12_FILTER_TYPE GetFilterTypeDX12(SamplerFilter filter)
{
    static constexpr std::array<D3D12_FILTER_TYPE, 2> kTypes{D3D12_FILTER_TYPE_POINT, D3D12_FILTER_TYPE_LINEAR};
    return Look(kTypes, filter, "texture filter type");
}

D3D12_TEXTURE_ADDRESS_MODE GetTextureAddressModeDX12(TextureAddressMode mode)
{
    static constexpr std::array<D3D12_TEXTURE_ADDRESS_MODE, 3> kModes{
        D3D12_TEXTURE_ADDRESS_MODE_WRAP, D3D12_TEXTURE_ADDRESS_MODE_MIRROR, D3D12_TEXTURE_ADDRESS_MODE_CLAMP};
    return Look(kModes, mode, "texture address mode");
}

D3D12_DESCRIPTOR_RANGE_TYPE GetNativeRangeType(DescriptorRangeType type)
{
    static constexpr std::array<D3D12_DESCRIPTOR_RANGE_TYPE, 6> kTypes{
        D3D12_DESCRIPTOR_RANGE_TYPE_SRV, D3D12_DESCRIPTOR_RANGE_TYPE_SRV, D3D12_DESCRIPTOR_RANGE_TYPE_UAV,
        D3D12_DESCRIPTOR_RANGE_TYPE_UAV, D3D12_DESCRIPTOR_RANGE_TYPE_CBV, D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER};
    return Look(kTypes, type, "descriptor range type");
}

D3D12_SHADER_VISIBILITY GetNativeShaderVisibility(ShaderVisibility visibility)
{
    static constexpr std::array<D3D12_SHADER_VISIBILITY, 3> kVisibilities{
        D3D12_SHADER_VISIBILITY_ALL, D3D12_SHADER_VISIBILITY_VERTEX, D3D12_SHADER_VISIBILITY_PIXEL};
    return Look(kVisibilities, visibility, "shager visibility");
}

D3D12_DESCRIPTOR_HEAP_TYPE GetDescriptorHeapTypeDX12(DescriptorHeapType type)
{
    static constexpr std::array<D3D12_DESCRIPTOR_HEAP_TYPE, 4> kTypes{
        D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, D3D12_DESCRIPTOR_HEAP_TYPE_DSV,
        D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER};
    return LookOr(kTypes, type, D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES);
}

D3D12_BLEND GetBlendDX12(Blend blend)
{
    static constexpr std::array<D3D12_BLEND, 10> kBlends{
        D3D12_BLEND_ZERO, D3D12_BLEND_ONE, D3D12_BLEND_SRC_COLOR, D3D12_BLEND_INV_SRC_COLOR, D3D12_BLEND_SRC_ALPHA,
        D3D12_BLEND_INV_SRC_ALPHA, D3D12_BLEND_DEST_ALPHA, D3D12_BLEND_INV_DEST_ALPHA, D3D12_BLEND_DEST_COLOR,
        D3D12_BLEND_INV_DEST_COLOR};
    return LookOr(kBlends, blend, D3D12_BLEND_ZERO);
}

D3D12_BLEND_OP GetBlendOpDX12(BlendOp op)
{
    static constexpr std::array<D3D12_BLEND_OP, 5> kOps{D3D12_BLEND_OP_ADD, D3D12_BLEND_OP_SUBTRACT,
                                                        D3D12_BLEND_OP_REV_SUBTRACT, D3D12_BLEND_OP_MIN, D3D12_BLEND_OP_MAX};
    return LookOr(kOps, op, D3D12_BLEND_OP_ADD);
}

D3D12_FILL_MODE GetFillModeDX12(FillMode mode)
{
    return mode == FillMode::Wireframe ? D3D12_FILL_MODE_WIREFRAME : D3D12_FILL_MODE_SOLID;
}

D3D12_CULL_MODE GetCullModeDX12(CullMode mode)
{
    return mode == CullMode::Front ? D3D12_CULL_MODE_FRONT : mode == CullMode::Back ? D3D12_CULL_MODE_BACK : D3D12_CULL_MODE_NONE;
}

} // namespace qe::render
