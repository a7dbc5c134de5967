#pragma once

#include "VulkanCore/Device.h"

#include <memory>

namespace vkcore {

class Sampler : public std::enable_shared_from_this<Sampler> {
public:
    // Throws vkcore::Error when maxAnisotropy is above 1 on a device without anisotropic filtering.
    Sampler(std::shared_ptr<Device> device, VkSamplerCreateInfo info);
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    VkSampler Handle() const { return mSampler; }

private:
    std::shared_ptr<Device> mDevice;
    VkSampler mSampler = VK_NULL_HANDLE;
};

} // namespace vkcore
