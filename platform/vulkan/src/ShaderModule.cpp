/*
 * Owns a Vulkan shader module together with its entry name, stage, bindings and group size. The
 * SPIR-V is rewritten to use storage buffers for its uniform blocks before Vulkan sees it, and the
 * shared device is kept for the destructor.
 */
#include "VulkanCore/ShaderModule.h"

#include "VulkanCore/StorageBlocks.h"

namespace vkcore {

ShaderModule::ShaderModule(std::shared_ptr<Device> device, std::span<const uint32_t> spirv, std::string entry,
                           VkShaderStageFlagBits stage, std::vector<BindingInfo> bindings,
                           std::array<uint32_t, 3> threadsPerGroup)
    : mDevice(std::move(device))
    , mEntry(std::move(entry))
    , mStage(stage)
    , mBindings(std::move(bindings))
    , mThreadsPerGroup(threadsPerGroup)
{
    const std::vector<uint32_t> code = UniformBlocksAsStorage(spirv);
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // Vulkan takes the size in bytes, not in words.
    info.codeSize = code.size() * sizeof(uint32_t);
    info.pCode = code.data();
    VKCORE_CHECK(vkCreateShaderModule(mDevice->Handle(), &info, nullptr, &mModule));
}

ShaderModule::~ShaderModule()
{
    vkDestroyShaderModule(mDevice->Handle(), mModule, nullptr);
}

} // namespace vkcore
