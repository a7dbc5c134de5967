#pragma once

#include "PluginBase/Render/Metal/MetalRef.h"
#include "PluginBase/Render/Resources.h"

#include <Metal/Metal.hpp>

namespace qe::render {

class DeviceMetal;

class TextureMetal final : public Texture {
public:
    TextureMetal(DeviceMetal& device, std::string name, ResourceHeapType heapType, const TextureDescription& description,
                 TextureState state);
    // Wraps a texture made elsewhere (retained); the description is read from it.
    TextureMetal(DeviceMetal& device, std::string name, MTL::Texture* texture, TextureState state);

    // Tight rows: no alignment is added on Metal.
    Footprint GetCopyableFootprint(const TextureSubresource& subresource) const override;

    MTL::Texture* GetMetalTexture() const { return mTexture.Get(); }

    // The framework description of a Metal texture (throws for cube and unknown formats).
    static TextureDescription DescribeMetalTexture(const MTL::Texture& texture);

private:
    DeviceMetal& mDevice;
    MetalRef<MTL::Texture> mTexture;
};

} // namespace qe::render
