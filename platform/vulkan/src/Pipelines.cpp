/*
 * Turns SPIR-V into shader modules and combines them into compute and graphics pipelines. The
 * Pipeline base first merges the stages' bindings into one push descriptor layout, and the derived
 * constructors then create pipelines against it. A compute pipeline is created once. A graphics
 * pipeline is built for filled triangles up front, and Variant builds further ones when a topology
 * class or polygon mode is first asked for. These share the layout and description and are cached
 * under mVariantsLock until destruction.
 */
#include "VulkanCore/Pipelines.h"

#include <fmt/format.h>

#include <algorithm>

namespace vkcore {

// Keeps the entry name, stage and bindings beside the module, since pipelines are later built from
// them. The SPIR-V itself is read only during creation, so the caller need not keep it.
ShaderModule::ShaderModule(std::shared_ptr<Device> device, std::span<const uint32_t> spirv, std::string entry,
                           VkShaderStageFlagBits stage, std::vector<BindingInfo> bindings,
                           std::array<uint32_t, 3> threadsPerGroup)
    : mDevice(std::move(device))
    , mEntry(std::move(entry))
    , mStage(stage)
    , mBindings(std::move(bindings))
    , mThreadsPerGroup(threadsPerGroup)
{
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // The size is in bytes, so 100 words give 400.
    info.codeSize = spirv.size_bytes();
    info.pCode = spirv.data();
    VKCORE_CHECK(vkCreateShaderModule(mDevice->Handle(), &info, nullptr, &mModule));
}

ShaderModule::~ShaderModule()
{
    vkDestroyShaderModule(mDevice->Handle(), mModule, nullptr);
}

// Runs before the bodies of the derived constructors, so mLayout is ready when they create
// pipelines. The stages span is read only here and may point at a temporary.
Pipeline::Pipeline(std::shared_ptr<Device> device, std::span<const ShaderModule* const> stages,
                   VkPipelineBindPoint bindPoint)
    : mDevice(std::move(device))
    , mBindPoint(bindPoint)
{
    for (const ShaderModule* stage : stages) {
        for (const BindingInfo& binding : stage->Bindings()) {
            auto it = std::find_if(mBindings.begin(), mBindings.end(),
                                   [&](const LayoutBinding& b) { return b.mBinding == binding.mBinding; });
            if (it == mBindings.end()) {
                mBindings.push_back({binding.mBinding, binding.mType, static_cast<VkShaderStageFlags>(stage->Stage()),
                                     binding.mBlockSize});
                continue;
            }
            if (it->mType != binding.mType)
                throw Error(fmt::format("Binding {} is used as descriptor types {} and {} by the stages of one pipeline",
                                        binding.mBinding, static_cast<int>(it->mType), static_cast<int>(binding.mType)));
            // A vertex and a fragment shader that both use binding 2, with blocks of 32 and 48
            // bytes, leave one entry with both stage bits and size 48.
            it->mStages |= stage->Stage();
            it->mBlockSize = std::max(it->mBlockSize, binding.mBlockSize);
        }
    }
    std::sort(mBindings.begin(), mBindings.end(), [](auto& a, auto& b) { return a.mBinding < b.mBinding; });
    // Shared bindings count once: two stages with 5 bindings each and 2 in common count as 8.
    if (mBindings.size() > mDevice->MaxPushDescriptors())
        throw Error(fmt::format("A pipeline binds {} resources; at most {} can be pushed", mBindings.size(),
                                mDevice->MaxPushDescriptors()));
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (const LayoutBinding& binding : mBindings)
        bindings.push_back({binding.mBinding, binding.mType, 1, binding.mStages, nullptr});
    VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    setInfo.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
    setInfo.bindingCount = static_cast<uint32_t>(bindings.size());
    setInfo.pBindings = bindings.data();
    VKCORE_CHECK(vkCreateDescriptorSetLayout(mDevice->Handle(), &setInfo, nullptr, &mSetLayout));
    VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &mSetLayout;
    if (const VkResult result = vkCreatePipelineLayout(mDevice->Handle(), &layoutInfo, nullptr, &mLayout); result < 0) {
        vkDestroyDescriptorSetLayout(mDevice->Handle(), mSetLayout, nullptr);
        ThrowFailedCall("vkCreatePipelineLayout(...)", result);
    }
}

Pipeline::~Pipeline()
{
    vkDestroyPipelineLayout(mDevice->Handle(), mLayout, nullptr);
    vkDestroyDescriptorSetLayout(mDevice->Handle(), mSetLayout, nullptr);
}

namespace {

std::array<const ShaderModule*, 1> Stages(const ShaderModule& shader)
{
    return {&shader};
}

// The fragment stage is optional, the vertex stage is not. The pointers are borrowed from the
// description, which must outlive their use.
std::vector<const ShaderModule*> Stages(const GraphicsPipelineDescription& description)
{
    if (!description.mVertex)
        throw Error("A graphics pipeline needs a vertex function");
    std::vector<const ShaderModule*> stages{description.mVertex.get()};
    if (description.mFragment)
        stages.push_back(description.mFragment.get());
    return stages;
}

// Reduces a topology to the list form of its class. The exact topology is dynamic state, and
// Vulkan by default requires only that it be in the class the pipeline was built with, so lists
// and strips can share one pipeline.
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

// The base is initialised first, so *shader is read before shader is moved into mShader. From then
// on mShader holds the module for as long as the pipeline exists.
ComputePipeline::ComputePipeline(std::shared_ptr<Device> device, std::shared_ptr<ShaderModule> shader)
    : Pipeline(std::move(device), Stages(*shader), VK_PIPELINE_BIND_POINT_COMPUTE)
    , mShader(std::move(shader))
{
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = mShader->Handle();
    info.stage.pName = mShader->Entry().c_str();
    info.layout = mLayout;
    VKCORE_CHECK(vkCreateComputePipelines(mDevice->Handle(), VK_NULL_HANDLE, 1, &info, nullptr, &mPipeline));
}

ComputePipeline::~ComputePipeline()
{
    vkDestroyPipeline(mDevice->Handle(), mPipeline, nullptr);
}

GraphicsPipeline::GraphicsPipeline(std::shared_ptr<Device> device, GraphicsPipelineDescription description)
    : Pipeline(std::move(device), Stages(description), VK_PIPELINE_BIND_POINT_GRAPHICS)
    , mDescription(std::move(description))
{
    // A description that the driver rejects thus fails in the constructor, not at the first
    // Variant call.
    mVariants[{VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_POLYGON_MODE_FILL}] =
        Build(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_POLYGON_MODE_FILL);
}

GraphicsPipeline::~GraphicsPipeline()
{
    // An entry left null because Build threw is ignored by vkDestroyPipeline.
    for (const auto& [key, pipeline] : mVariants)
        vkDestroyPipeline(mDevice->Handle(), pipeline, nullptr);
}

// Returns a pipeline that this object still owns. A triangle strip in fill mode maps to
// {TRIANGLE_LIST, FILL} and finds the one built by the constructor; a line strip builds the line
// list pipeline on first use.
VkPipeline GraphicsPipeline::Variant(VkPrimitiveTopology topology, VkPolygonMode polygonMode)
{
    // The fallback comes before the key is formed, so it shares the filled pipeline instead of
    // caching a duplicate.
    if (polygonMode != VK_POLYGON_MODE_FILL && !mDevice->HasFillModeNonSolid())
        polygonMode = VK_POLYGON_MODE_FILL;
    const std::pair key{TopologyClass(topology), polygonMode};
    // Held during Build too, so two threads asking for the same variant cannot both build it.
    const std::lock_guard lock(mVariantsLock);
    VkPipeline& pipeline = mVariants[key];
    if (!pipeline)
        pipeline = Build(key.first, key.second);
    return pipeline;
}

// Creates a pipeline without caching it. The arrays and structs below are passed by pointer and
// must live until vkCreateGraphicsPipelines returns.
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
    inputAssembly.topology = topologyClass;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // Only the counts are fixed here; the viewport and scissor themselves are dynamic, so their
    // pointers stay null.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo rasterization{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    rasterization.polygonMode = polygonMode;
    rasterization.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = mDescription.mSamples;
    VkPipelineDepthStencilStateCreateInfo depthStencil{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    std::vector<VkPipelineColorBlendAttachmentState> blends;
    std::vector<VkFormat> formats;
    for (const ColorTarget& target : mDescription.mColorTargets) {
        // Blends and formats are filled in step, so index i in both describes colour attachment i.
        blends.push_back(target.mBlend);
        formats.push_back(target.mFormat);
    }
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.attachmentCount = static_cast<uint32_t>(blends.size());
    blend.pAttachments = blends.data();
    // Whoever records commands must set these states before drawing, as the pipeline supplies no
    // values for them.
    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_CULL_MODE,
                                            VK_DYNAMIC_STATE_FRONT_FACE, VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = static_cast<uint32_t>(std::size(dynamicStates));
    dynamic.pDynamicStates = dynamicStates;
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = static_cast<uint32_t>(formats.size());
    rendering.pColorAttachmentFormats = formats.data();

    // The rendering info is chained in place of a render pass, so its colour formats must match
    // the attachments of the dynamic rendering the pipeline is used in.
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
