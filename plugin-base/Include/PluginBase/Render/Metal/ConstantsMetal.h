#pragma once

#include "PluginBase/Render/Resources.h"
#include "PluginBase/Render/Types.h"

#include <Metal/Metal.hpp>

// The framework's enumerations mapped to Metal's. Every mapping refuses a value outside its
// rows with qe::Exception 512 naming the kind and the value.
namespace qe::render {

MTL::PixelFormat GetPixelFormatMetal(Format format);
// The inverse of GetPixelFormatMetal ("Unsupported metal texture format of {}").
Format GetFormatFromMetal(MTL::PixelFormat format);
MTL::VertexFormat GetVertexFormatMetal(Format format);
MTL::TextureType GetTextureTypeMetal(const TextureDescription& description);
MTL::TextureUsage GetTextureUsageMetal(TextureFlags flags);
MTL::ResourceOptions GetTextureResourceOptionsMetal(ResourceHeapType heapType);
MTL::StorageMode GetTextureStorageModeMetal(ResourceHeapType heapType);
MTL::ResourceOptions GetBufferResourceOptionsMetal(ResourceHeapType heapType, bool unifiedMemory);
MTL::SamplerMinMagFilter GetMinMagFilterMetal(SamplerFilter filter);
MTL::SamplerMipFilter GetMipFilterMetal(SamplerFilter filter);
MTL::SamplerAddressMode GetAddressModeMetal(TextureAddressMode mode);
MTL::BlendFactor GetBlendFactorMetal(Blend blend);
MTL::BlendOperation GetBlendOperationMetal(BlendOp operation);
MTL::PrimitiveTopologyClass GetPrimitiveTopologyTypeMetal(PrimitiveTopologyType type);
MTL::PrimitiveType GetPrimitiveTypeMetal(PrimitiveTopology topology);
MTL::IndexType GetIndexFormatMetal(IndexFormat format);
MTL::LoadAction GetLoadActionMetal(LoadAction action);

} // namespace qe::render
