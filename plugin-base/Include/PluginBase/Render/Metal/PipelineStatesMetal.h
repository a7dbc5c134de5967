#pragma once

#include "PluginBase/Render/Metal/MetalRef.h"
#include "PluginBase/Render/Resources.h"

#include <Metal/Metal.hpp>

namespace qe::render {

class DeviceMetal;

// Built once in the constructor; immutable. Fill mode, cull mode and winding are applied by the
// encoder when the pipeline is set. Vertex streams are buffers 25 + input slot, each slot's
// stride the largest end of its attributes.
class GraphicsPipelineStateMetal final : public GraphicsPipelineState {
public:
    GraphicsPipelineStateMetal(DeviceMetal& device, std::string name, const GraphicsPipelineDescription& description);
    MTL::RenderPipelineState* GetMetalPipelineState() const { return mPipelineState.Get(); }

private:
    void Init();

    DeviceMetal& mDevice;
    MetalRef<MTL::RenderPipelineState> mPipelineState;
};

class ComputePipelineStateMetal final : public ComputePipelineState {
public:
    ComputePipelineStateMetal(DeviceMetal& device, std::string name, const ComputePipelineDescription& description);
    MTL::ComputePipelineState* GetMetalPipelineState() const { return mPipelineState.Get(); }

private:
    void Init();

    DeviceMetal& mDevice;
    MetalRef<MTL::ComputePipelineState> mPipelineState;
};

// The Metal vertex descriptor of a description's input layouts (+1).
MTL::VertexDescriptor* NewVertexDescriptorMetal(const std::vector<InputLayout>& inputLayouts);

} // namespace qe::render
