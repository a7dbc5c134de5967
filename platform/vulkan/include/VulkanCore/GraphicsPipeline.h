#pragma once

#include "VulkanCore/Pipeline.h"

#include <map>
#include <mutex>

namespace vkcore {

struct ColorTarget {
    VkFormat mFormat = VK_FORMAT_UNDEFINED;
    VkPipelineColorBlendAttachmentState mBlend{VK_FALSE, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD,
                                              VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 0xF};
};

struct GraphicsPipelineDescription {
    std::shared_ptr<ShaderModule> mVertex;
    std::shared_ptr<ShaderModule> mFragment; // may be null (no colour output)
    std::vector<VkVertexInputBindingDescription> mVertexBindings;
    std::vector<VkVertexInputAttributeDescription> mVertexAttributes;
    std::vector<ColorTarget> mColorTargets;
    VkSampleCountFlagBits mSamples = VK_SAMPLE_COUNT_1_BIT;
};

// A graphics pipeline. Viewport, scissor, cull mode, front face and primitive topology are
// dynamic state; the topology class and the polygon mode are baked into variants, made on
// first use (Metal and Direct3D 12 set them per draw or per encoder).
class GraphicsPipeline final : public Pipeline {
public:
    // Builds the triangle-list, solid-fill variant at once, so that errors surface here.
    GraphicsPipeline(std::shared_ptr<Device> device, GraphicsPipelineDescription description);
    ~GraphicsPipeline() override;

    const GraphicsPipelineDescription& Description() const { return mDescription; }
    // The variant for a topology of the given class; thread-safe.
    VkPipeline Variant(VkPrimitiveTopology topology, VkPolygonMode polygonMode);

private:
    VkPipeline Build(VkPrimitiveTopology topologyClass, VkPolygonMode polygonMode) const;

    GraphicsPipelineDescription mDescription;
    std::mutex mVariantsLock;
    std::map<std::pair<VkPrimitiveTopology, VkPolygonMode>, VkPipeline> mVariants;
};

} // namespace vkcore
