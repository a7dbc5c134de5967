#pragma once

#include "Metal/MTLCommandEncoder.hpp"
#include "Metal/MTLTypes.hpp"

namespace MTL {

class Buffer;
class ComputePipelineState;
class SamplerState;
class Texture;

// Dispatches; each one sees the writes of the commands before it (serial dispatch).
class ComputeCommandEncoder : public NS::Referencing<ComputeCommandEncoder, CommandEncoder> {
public:
    void setComputePipelineState(const ComputePipelineState* state);
    void setBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index);
    void setBytes(const void* bytes, NS::UInteger length, NS::UInteger index);
    void setTexture(const Texture* texture, NS::UInteger index);
    void setSamplerState(const SamplerState* sampler, NS::UInteger index);
    void dispatchThreadgroups(Size threadgroupsPerGrid, Size threadsPerThreadgroup);
};

} // namespace MTL
