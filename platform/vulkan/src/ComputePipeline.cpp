/*
 * Builds a compute pipeline from a single shader module, with the layout that the Pipeline base
 * makes from that shader.
 */
#include "VulkanCore/ComputePipeline.h"

namespace vkcore {

namespace {

std::array<const ShaderModule*, 1> Stages(const ShaderModule& shader)
{
    return {&shader};
}

} // namespace

// The base is initialised before mShader, so the shader is still there to be read when Stages
// takes its address; only then is it moved into the member.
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

} // namespace vkcore
