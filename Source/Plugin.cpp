#include "Plugin.h"
#include "ParametersManager.h"

#include "ParametersManager.h"

#include "PluginBase/Identity.h"

#include <nlohmann/json.hpp>

// What the effect declares to the host. The registration data written by the build
// (Brimlow.json beside the library) repeats both words; a test keeps them equal.
static constexpr PF_OutFlags kOutFlags = PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_CUSTOM_UI |
                                         PF_OutFlag_PIX_INDEPENDENT | PF_OutFlag_USE_OUTPUT_EXTENT |
                                         PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING;
static constexpr PF_OutFlags2 kOutFlags2 =
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING | PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA |
    PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_I_USE_3D_LIGHTS |
    PF_OutFlag2_I_USE_3D_CAMERA;
static_assert(kOutFlags == 0x02008450);
static_assert(kOutFlags2 == 0x08801406);

bool Plugin::NeedCamera(const qe::ParameterCurrentValueGetter&, const qe::ParameterTemporalValueGetter&)
{
    return true;
}

bool Plugin::NeedLights(const qe::ParameterCurrentValueGetter&, const qe::ParameterTemporalValueGetter&)
{
    return true;
}

std::pair<float, float> Plugin::GetCameraNearFar(const qe::ParameterCurrentValueGetter&,
                                                 const qe::ParameterTemporalValueGetter&) const
{
    // Read from the render-settings parameters once the effect's parameters exist.
    return {0.0f, 0.0f};
}

qe::render::Format Plugin::GetRenderTargetFormat(qe::PixelChannels, qe::ChannelFormat format)
{
    // 1: four 32-bit floats, 5: four 16-bit floats, 6: four 16-bit unsigned normalised.
    switch (format) {
    case qe::ChannelFormat::U8: return static_cast<qe::render::Format>(5);
    case qe::ChannelFormat::U16: return static_cast<qe::render::Format>(6);
    case qe::ChannelFormat::I16: return static_cast<qe::render::Format>(1);
    case qe::ChannelFormat::F16: return static_cast<qe::render::Format>(5);
    case qe::ChannelFormat::F32: return static_cast<qe::render::Format>(1);
    }
    return static_cast<qe::render::Format>(1);
}

qe::UniquePtr<qe::render::CommandList> Plugin::Draw(qe::render::Device&, const qe::DrawInfo&, qe::render::Texture&)
{
    // The splat renderer draws here; with no model there is nothing to draw.
    return nullptr;
}

Plugin::RegionOfDefinition Plugin::GetRegionOfDefinition(const nlohmann::json&, const qe::ClipInfoGetter&,
                                                         qe::Point2<double>)
{
    return RegionOfDefinition{1, 0, 0, 0, 0}; // the layer's frame scaled by the downsample factors
}

qe::UniquePtr<qe::ParametersManagerBase> Plugin::CreateParametersManager()
{
    return qe::MakeUnique<ParametersManager>();
}

nlohmann::json Plugin::MakePreDrawStateJson(const qe::ParameterCurrentValueGetter&,
                                            const qe::ParameterTemporalValueGetter&)
{
    return nlohmann::json();
}

nlohmann::json Plugin::MakeDrawStateJson(const qe::ParameterCurrentValueGetter&,
                                         const qe::ParameterTemporalValueGetter&)
{
    // The effect's typed view of its parameters (with the model file paths) goes here.
    return nlohmann::json();
}

void Plugin::MakeDrawStateBinary(const qe::ParameterCurrentValueGetter&, const qe::ParameterTemporalValueGetter&,
                                 qe::PluginStatePacker&)
{
}

Plugin::RenderSettings Plugin::GetRenderSettings()
{
    RenderSettings settings;
    settings.mShaderDescriptionFile = "Shaders.yaml";
    settings.mShaderFolder = "Shaders";
    settings.mShaderFolders = {"plugin-base/Shaders"};
    settings.mCbvSrvUavDescriptorCount = 1024;
    settings.mRtvDescriptorCount = 32;
    settings.mSamplerDescriptorCount = 128;
    return settings;
}

PF_OutFlags Plugin::GetOutFlags() const
{
    return kOutFlags;
}

PF_OutFlags2 Plugin::GetOutFlags2() const
{
    return kOutFlags2;
}

std::string Plugin::AEGetImportedFilesGroup(const std::string&) const
{
    return "Brimlow Models";
}
