#pragma once

#include "VulkanCore/ShaderModule.h"

#include <memory>
#include <span>
#include <vector>

namespace vkcore {

// A binding of the pipeline's push-descriptor set and the stages that use it.
struct LayoutBinding {
    uint32_t mBinding;
    VkDescriptorType mType;
    VkShaderStageFlags mStages;
    uint32_t mBlockSize;
};

// The common part of both pipeline kinds: the push-descriptor set layout of all stages.
class Pipeline : public std::enable_shared_from_this<Pipeline> {
public:
    virtual ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    VkPipelineLayout Layout() const { return mLayout; }
    const std::vector<LayoutBinding>& Bindings() const { return mBindings; }
    VkPipelineBindPoint BindPoint() const { return mBindPoint; }

protected:
    // Throws vkcore::Error when two stages use one binding with different descriptor types.
    Pipeline(std::shared_ptr<Device> device, std::span<const ShaderModule* const> stages, VkPipelineBindPoint bindPoint);

    std::shared_ptr<Device> mDevice;
    VkPipelineBindPoint mBindPoint;
    std::vector<LayoutBinding> mBindings;
    VkDescriptorSetLayout mSetLayout = VK_NULL_HANDLE;
    VkPipelineLayout mLayout = VK_NULL_HANDLE;
};

} // namespace vkcore
