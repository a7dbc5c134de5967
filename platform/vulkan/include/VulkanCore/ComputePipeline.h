/*
 * Joins one shader and its VkPipeline to the layout and bindings that Pipeline holds.
 */
#pragma once

#include "VulkanCore/Pipeline.h"

namespace vkcore {

class ComputePipeline final : public Pipeline {
public:
    ComputePipeline(std::shared_ptr<Device> device, std::shared_ptr<ShaderModule> shader);
    ~ComputePipeline() override;

    VkPipeline Handle() const { return mPipeline; }
    const ShaderModule& Shader() const { return *mShader; }

private:
    // Shared ownership keeps the reference from Shader() valid while this pipeline lives.
    std::shared_ptr<ShaderModule> mShader;
    VkPipeline mPipeline = VK_NULL_HANDLE;
};

} // namespace vkcore
