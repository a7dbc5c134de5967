/*
 * Builds the descriptor set layout and pipeline layout that the stages of one pipeline share. The
 * bindings of the stages are merged by number, sorted and checked against the device's push
 * descriptor limit, and only then turned into Vulkan objects, so a bad combination throws with
 * nothing to release.
 */
#include "VulkanCore/Pipeline.h"

#include "VulkanCore/StorageBlocks.h"

#include <fmt/format.h>

#include <algorithm>

namespace vkcore {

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
            // One binding number is one descriptor slot, so stages may share it but must agree on
            // its type.
            if (it->mType != binding.mType)
                throw Error(fmt::format("Binding {} is used as descriptor types {} and {} by the stages of one pipeline",
                                        binding.mBinding, static_cast<int>(it->mType), static_cast<int>(binding.mType)));
            it->mStages |= stage->Stage();
            // Stages may declare different block sizes: 64 and 128 at binding 0 give one entry of
            // 128, visible to both.
            it->mBlockSize = std::max(it->mBlockSize, binding.mBlockSize);
        }
    }
    std::sort(mBindings.begin(), mBindings.end(), [](auto& a, auto& b) { return a.mBinding < b.mBinding; });
    if (mBindings.size() > mDevice->MaxPushDescriptors())
        throw Error(fmt::format("A pipeline binds {} resources; at most {} can be pushed", mBindings.size(),
                                mDevice->MaxPushDescriptors()));
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    // mBindings keeps the type the stages declared, while the layout gets the one
    // BoundDescriptorType returns for it.
    for (const LayoutBinding& binding : mBindings)
        bindings.push_back({binding.mBinding, BoundDescriptorType(binding.mType), 1, binding.mStages, nullptr});
    VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    setInfo.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
    setInfo.bindingCount = static_cast<uint32_t>(bindings.size());
    setInfo.pBindings = bindings.data();
    VKCORE_CHECK(vkCreateDescriptorSetLayout(mDevice->Handle(), &setInfo, nullptr, &mSetLayout));
    VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &mSetLayout;
    // The destructor will not run if this throws, so the set layout is released here first.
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

} // namespace vkcore
