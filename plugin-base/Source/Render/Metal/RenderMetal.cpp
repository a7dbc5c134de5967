/*
 * Provides the Metal implementation of Render, which wraps each Metal device of the system in a
 * DeviceMetal. Devices are added in the constructor, keyed by registry id, and destroyed in the
 * destructor; the description is built from that table.
 */
#include "PluginBase/Render/Metal/RenderMetal.h"

#include "PluginBase/Render/Metal/DeviceMetal.h"
#include "PluginBase/Render/Metal/DownCastMetal.h"
#include "PluginBase/Render/Metal/MetalRef.h"

namespace qe::render {

UniquePtr<Render> CreatePlatformRender()
{
    return MakeUnique<RenderMetal>();
}

RenderMetal::RenderMetal()
{
    try {
        MetalRef<NS::Array> devices = MetalRef<NS::Array>::Adopt(MTL::CopyAllDevices());
        // The device list may be null, in which case the table stays empty.
        for (NS::UInteger i = 0; devices && i < devices->count(); ++i) {
            MTL::Device* device = devices->object<MTL::Device>(i);
            // A device whose registry id is already in the table replaces the earlier one.
            AddDevice(device->registryID(), MakeUnique<DeviceMetal>(device->name()->utf8String(), *this, device));
        }
    } catch (...) {
        // A constructor that throws does not get its own destructor run, so the devices already
        // added are destroyed here.
        DestroyDevices();
        throw;
    }
}

RenderMetal::~RenderMetal()
{
    DestroyDevices();
}

std::vector<std::string> RenderMetal::GetCommonShaderDefines() const
{
    std::vector<std::string> defines = Render::GetCommonShaderDefines();
    defines.emplace_back("QE_GAPI_METAL");
    return defines;
}

std::string RenderMetal::GetDescription() const
{
    std::string description;
    for (const auto& it : GetDevices()) {
        const DeviceMetal& device = QE_DOWN_CAST_METAL(*it.second);
        MTL::Device* metal = device.GetMetalDevice();
        if (!description.empty())
            description += "\n";
        description += metal->name()->utf8String();
        // Families are tested from the highest down, since a device that supports Common3 also
        // supports the lower ones and would otherwise be reported too low.
        if (metal->supportsFamily(MTL::GPUFamilyCommon3))
            description += " Common3 Feature Set";
        else if (metal->supportsFamily(MTL::GPUFamilyCommon2))
            description += " Common2 Feature Set";
        else if (metal->supportsFamily(MTL::GPUFamilyCommon1))
            description += " Common1 Feature Set";
    }
    return description.empty() ? "No suitable render device was found." : description;
}

} // namespace qe::render
