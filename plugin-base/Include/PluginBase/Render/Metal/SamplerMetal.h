#pragma once

#include "PluginBase/Render/Metal/MetalRef.h"
#include "PluginBase/Render/Resources.h"

#include <Metal/Metal.hpp>

namespace qe::render {

class DeviceMetal;

// Always reads mip levels (the mip filter is nearest or linear, never "not mipmapped").
class SamplerMetal final : public Sampler {
public:
    SamplerMetal(DeviceMetal& device, std::string name, const SamplerDescription& description);

    MTL::SamplerState* GetMetalSampler() const { return mSampler.Get(); }

private:
    DeviceMetal& mDevice;
    MetalRef<MTL::SamplerState> mSampler;
};

} // namespace qe::render
