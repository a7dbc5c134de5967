/*
 * Makes the Vulkan pipelines for one description of shaders, vertex layout and colour targets. A
 * pipeline fixes its topology class and polygon mode, so one object holds a variant for each pair
 * in use: the constructor builds filled triangles, and Variant builds others when first asked for
 * and keeps them until destruction. Variant guards the map with a lock, while Build just reads the
 * description and returns a new handle.
 */
#include "VulkanCore/GraphicsPipeline.h"

namespace vkcore {

namespace {

// Lists the vertex stage first, then the fragment stage if there is one. The pointers are borrowed
// from the description, which must outlive the list.
std::vector<const ShaderModule*> Stages(const GraphicsPipelineDescription& description)
{
    if (!description.mVertex)
        throw Error("A graphics pipeline needs a vertex function");
    std::vector<const ShaderModule*> stages{description.mVertex.get()};
    if (description.mFragment)
        stages.push_back(description.mFragment.get());
    return stages;
}

// Vulkan lets a dynamic topology vary within the class the pipeline was built with, so one variant
// serves the class: a line strip maps to the line list, and triangle strips and fans to the
// triangle list.
VkPrimitiveTopology TopologyClass(VkPrimitiveTopology topology)
{
    switch (topology) {
    case VK_PRIMITIVE_TOPOLOGY_POINT_LIST: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case VK_PRIMITIVE_TOPOLOGY_LINE_LIST:
    case VK_PRIMITIVE_TOPOLOGY_LINE_STRIP: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    default: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    }
}

} // namespace


// The base is initialised before mDescription, so Stages reads the description before it is moved
// from. A missing vertex function therefore throws before any pipeline is made.
GraphicsPipeline::GraphicsPipeline(std::shared_ptr<Device> device, GraphicsPipelineDescription description)
    : Pipeline(std::move(device), Stages(description), VK_PIPELINE_BIND_POINT_GRAPHICS)
    , mDescription(std::move(description))
{
    // Building the common variant now makes a description that cannot be built fail here rather
    // than at a first draw. No lock is needed, as no other thread can have the object yet.
    mVariants[{VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_POLYGON_MODE_FILL}] =
        Build(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_POLYGON_MODE_FILL);
}

GraphicsPipeline::~GraphicsPipeline()
{
    // Submitted work must have finished with these pipelines. An entry may be null if its build
    // threw, which vkDestroyPipeline accepts.
    for (const auto& [key, pipeline] : mVariants)
        vkDestroyPipeline(mDevice->Handle(), pipeline, nullptr);
}

VkPipeline GraphicsPipeline::Variant(VkPrimitiveTopology topology, VkPolygonMode polygonMode)
{
    // Falling back before the key is made lets a line-mode request share the filled entry, instead
    // of building the same pipeline twice.
    if (polygonMode != VK_POLYGON_MODE_FILL && !mDevice->HasFillModeNonSolid())
        polygonMode = VK_POLYGON_MODE_FILL;
    const std::pair key{TopologyClass(topology), polygonMode};
    // Held during the build too, so threads that want the same new variant get one pipeline; the
    // others wait.
    const std::lock_guard lock(mVariantsLock);
    // A new key starts as a null handle. If Build throws, the null stays and the next request
    // tries again.
    VkPipeline& pipeline = mVariants[key];
    if (!pipeline)
        pipeline = Build(key.first, key.second);
    return pipeline;
}

// The create-infos point to one another and to local vectors, so these must stay alive and
// unresized until the create call at the end.
VkPipeline GraphicsPipeline::Build(VkPrimitiveTopology topologyClass, VkPolygonMode polygonMode) const
{
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    for (const ShaderModule* shader : Stages(mDescription)) {
        VkPipelineShaderStageCreateInfo stage{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        stage.stage = shader->Stage();
        stage.module = shader->Handle();
        stage.pName = shader->Entry().c_str();
        stages.push_back(stage);
    }
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(mDescription.mVertexBindings.size());
    vertexInput.pVertexBindingDescriptions = mDescription.mVertexBindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(mDescription.mVertexAttributes.size());
    vertexInput.pVertexAttributeDescriptions = mDescription.mVertexAttributes.data();
    VkPipelineInputAssemblyStateCreateInfo inputAssembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    // Gives just the class; the exact topology is dynamic and must be set while recording.
    inputAssembly.topology = topologyClass;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // The counts are fixed at one although the rectangles themselves are dynamic.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo rasterization{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    rasterization.polygonMode = polygonMode;
    rasterization.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = mDescription.mSamples;
    // Left zeroed, so depth and stencil tests are off.
    VkPipelineDepthStencilStateCreateInfo depthStencil{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    std::vector<VkPipelineColorBlendAttachmentState> blends;
    std::vector<VkFormat> formats;
    for (const ColorTarget& target : mDescription.mColorTargets) {
        blends.push_back(target.mBlend);
        formats.push_back(target.mFormat);
    }
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.attachmentCount = static_cast<uint32_t>(blends.size());
    blend.pAttachments = blends.data();
    // A command buffer must set each of these before it draws, since the pipeline's own values for
    // them are ignored.
    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_CULL_MODE,
                                            VK_DYNAMIC_STATE_FRONT_FACE, VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = static_cast<uint32_t>(std::size(dynamicStates));
    dynamic.pDynamicStates = dynamicStates;
    // Stands in for a render pass: the formats, in the order of the colour targets, must match the
    // attachments that rendering begins with. Depth and stencil formats stay undefined.
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = static_cast<uint32_t>(formats.size());
    rendering.pColorAttachmentFormats = formats.data();

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering};
    info.stageCount = static_cast<uint32_t>(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &rasterization;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = mLayout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VKCORE_CHECK(vkCreateGraphicsPipelines(mDevice->Handle(), VK_NULL_HANDLE, 1, &info, nullptr, &pipeline));
    return pipeline;
}

} // namespace vkcore
