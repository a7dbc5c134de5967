#pragma once

#include "PluginBase/Render/Descriptors.h"
#include "PluginBase/Render/Types.h"

#include <d3d12.h>

// The framework's enumerations in Direct3D 12 and DXGI terms. A value outside a table throws
// qe::Exception 512 "Failed to get the DX12 {kind} for the value of {value}".
namespace qe::render {

DXGI_FORMAT GetFormatDX12(Format format);
D3D12_RESOURCE_STATES GetResourceStateDX12(BufferState state);
D3D12_RESOURCE_STATES GetResourceStateDX12(TextureState state);
D3D12_HEAP_TYPE GetHeapTypeDX12(ResourceHeapType type);
D3D12_RESOURCE_DIMENSION GetResourceDiamensionDX12(TextureType type);
D3D12_RESOURCE_FLAGS GetResourceFlagsDX12(BufferFlags flags);
D3D12_RESOURCE_FLAGS GetResourceFlagsDX12(TextureFlags flags);
// Topology 6 (a triangle fan, which Direct3D 12 does not have) is refused like any other value
// outside the table.
D3D_PRIMITIVE_TOPOLOGY GetPrimitiveTopologyDX12(PrimitiveTopology topology);
D3D12_PRIMITIVE_TOPOLOGY_TYPE GetPrimitiveTopologyTypeDX12(PrimitiveTopologyType type);

// Tables of the device, buffer, root-signature and pipeline sources. Those without a message
// fall back as noted.
DXGI_FORMAT GetIndexFormatDX12(IndexFormat format);
D3D12_FILTER_TYPE GetFilterTypeDX12(SamplerFilter filter);
D3D12_TEXTURE_ADDRESS_MODE GetTextureAddressModeDX12(TextureAddressMode mode);
D3D12_DESCRIPTOR_RANGE_TYPE GetNativeRangeType(DescriptorRangeType type);
D3D12_SHADER_VISIBILITY GetNativeShaderVisibility(ShaderVisibility visibility);
D3D12_DESCRIPTOR_HEAP_TYPE GetDescriptorHeapTypeDX12(DescriptorHeapType type); // else NUM_TYPES
D3D12_BLEND GetBlendDX12(Blend blend);                                          // else ZERO
D3D12_BLEND_OP GetBlendOpDX12(BlendOp op);                                      // else ADD
D3D12_FILL_MODE GetFillModeDX12(FillMode mode);                                 // else SOLID
D3D12_CULL_MODE GetCullModeDX12(CullMode mode);                                 // else NONE

} // namespace qe::render
