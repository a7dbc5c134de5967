/*
 * Creates a Vulkan sampler from the caller's settings, with anisotropy switched on or off by
 * maxAnisotropy alone, and destroys it with the object.
 */
#include "VulkanCore/Sampler.h"

#include <algorithm>

namespace vkcore {

Sampler::Sampler(std::shared_ptr<Device> device, VkSamplerCreateInfo info)
    : mDevice(std::move(device))
{
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    if (info.maxAnisotropy <= 1.0f) {
        info.anisotropyEnable = VK_FALSE;
        info.maxAnisotropy = 1.0f;
    } else if (!mDevice->HasSamplerAnisotropy()) {
        throw Error("Anisotropic filtering was asked for, but this device has none", VK_ERROR_FEATURE_NOT_PRESENT);
    } else {
        info.anisotropyEnable = VK_TRUE;
        // The request is cut to the device limit: 16 with a limit of 8 gives 8.
        info.maxAnisotropy = std::min(info.maxAnisotropy, mDevice->Limits().maxSamplerAnisotropy);
    }
    VKCORE_CHECK(vkCreateSampler(mDevice->Handle(), &info, nullptr, &mSampler));
}

Sampler::~Sampler()
{
    vkDestroySampler(mDevice->Handle(), mSampler, nullptr);
}

} // namespace vkcore
