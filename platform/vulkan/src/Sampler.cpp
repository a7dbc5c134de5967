#include "VulkanCore/Sampler.h"

#include <algorithm>

namespace vkcore {

Sampler::Sampler(std::shared_ptr<Device> device, VkSamplerCreateInfo info)
    : mDevice(std::move(device))
{
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    if (!mDevice->HasSamplerAnisotropy() || info.maxAnisotropy <= 1.0f) {
        info.anisotropyEnable = VK_FALSE;
        info.maxAnisotropy = 1.0f;
    } else {
        info.anisotropyEnable = VK_TRUE;
        info.maxAnisotropy = std::min(info.maxAnisotropy, mDevice->Limits().maxSamplerAnisotropy);
    }
    VKCORE_CHECK(vkCreateSampler(mDevice->Handle(), &info, nullptr, &mSampler));
}

Sampler::~Sampler()
{
    vkDestroySampler(mDevice->Handle(), mSampler, nullptr);
}

} // namespace vkcore
