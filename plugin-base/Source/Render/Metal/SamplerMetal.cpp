/*
 * Turns a sampler description into a Metal sampler state. The constructor translates the filters
 * and address modes through the Metal constant helpers, fills a temporary descriptor and has the
 * device build the state from it, so changing the description afterwards does not alter the
 * sampler.
 */
#include "PluginBase/Render/Metal/SamplerMetal.h"

#include "PluginBase/Render/Metal/ConstantsMetal.h"
#include "PluginBase/Render/Metal/DeviceMetal.h"
#include "PluginBase/Render/Metal/ErrorMetal.h"

namespace qe::render {

SamplerMetal::SamplerMetal(DeviceMetal& device, std::string name, const SamplerDescription& description)
    : Sampler(std::move(name), description), mDevice(device)
{
    MetalRef<MTL::SamplerDescriptor> descriptor =
        MetalRef<MTL::SamplerDescriptor>::Adopt(MTL::SamplerDescriptor::alloc()->init());
    descriptor->setMinFilter(GetMinMagFilterMetal(description.mMinFilter));
    descriptor->setMagFilter(GetMinMagFilterMetal(description.mMagFilter));
    descriptor->setMipFilter(GetMipFilterMetal(description.mMipFilter));
    descriptor->setMaxAnisotropy(static_cast<NS::UInteger>(description.mMaxAnisotropy));
    descriptor->setSAddressMode(GetAddressModeMetal(description.mAddressU));
    descriptor->setTAddressMode(GetAddressModeMetal(description.mAddressV));
    descriptor->setRAddressMode(GetAddressModeMetal(description.mAddressW));
    // Metal's "new" calls return a reference the caller already owns, so Adopt takes it over
    // without another retain; Retain here would leak the state.
    mSampler = MetalRef<MTL::SamplerState>::Adopt(device.GetMetalDevice()->newSamplerState(descriptor.Get()));
    QE_CHECK_METAL_CREATED(mSampler, "[mDevice.Get() newSamplerStateWithDescriptor:samplerDescriptor]", nullptr);
}

} // namespace qe::render
