#include "VulkanCore/ShaderModule.h"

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
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = spirv.size_bytes();
    info.pCode = spirv.data();
    VKCORE_CHECK(vkCreateShaderModule(mDevice->Handle(), &info, nullptr, &mModule));
}

ShaderModule::~ShaderModule()
{
    vkDestroyShaderModule(mDevice->Handle(), mModule, nullptr);
}

} // namespace vkcore
