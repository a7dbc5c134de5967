#pragma once

#include "VulkanCore/Device.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vkcore {

// One resource binding of a shader: descriptor set 0, pushed per draw or dispatch.
struct BindingInfo {
    uint32_t mBinding = 0;
    VkDescriptorType mType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    uint32_t mBlockSize = 0; // uniform buffers: the bytes the shader reads
};

// One entry point of a SPIR-V module and what it binds.
class ShaderModule {
public:
    // Throws vkcore::Error when Vulkan refuses the code.
    ShaderModule(std::shared_ptr<Device> device, std::span<const uint32_t> spirv, std::string entry,
                 VkShaderStageFlagBits stage, std::vector<BindingInfo> bindings, std::array<uint32_t, 3> threadsPerGroup);
    ~ShaderModule();
    ShaderModule(const ShaderModule&) = delete;
    ShaderModule& operator=(const ShaderModule&) = delete;

    VkShaderModule Handle() const { return mModule; }
    const std::string& Entry() const { return mEntry; }
    VkShaderStageFlagBits Stage() const { return mStage; }
    const std::vector<BindingInfo>& Bindings() const { return mBindings; }
    const std::array<uint32_t, 3>& ThreadsPerGroup() const { return mThreadsPerGroup; }

private:
    std::shared_ptr<Device> mDevice;
    VkShaderModule mModule = VK_NULL_HANDLE;
    std::string mEntry;
    VkShaderStageFlagBits mStage;
    std::vector<BindingInfo> mBindings;
    std::array<uint32_t, 3> mThreadsPerGroup;
};

} // namespace vkcore
