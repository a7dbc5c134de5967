/*
 * Connects the effect to the framework: what it declares to the host, the model cache it owns, and
 * the steps of a draw. MakeDrawStateJson records each slot's file path while parameters can be
 * read; Draw later works from that document and the packed parameters alone, gathers the models
 * through MakeModelsAndAssets and passes them to Render. Init must have registered the cacheable
 * asset before a model is requested. The sequence-data commands are passed on to global functions
 * of the same names.
 */
#include "Plugin.h"

#include "ModelDrawState.h"
#include "Parameters.h"
#include "ParametersManager.h"
#include "Render.h"
#include "SequenceData.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/DrawInfo.h"
#include "PluginBase/Identity.h"
#include "PluginBase/Parameters/PackedParameters.h"

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json.hpp>


// What the effect declares to the host. The registration data written by the build
// (Brimlow.json beside the library) repeats both words; a test keeps them equal. The host sends
// update-parameters-UI (which shows and hides controls as other values change) only to effects
// that ask for it.
static constexpr PF_OutFlags kOutFlags = PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI |
                                         PF_OutFlag_CUSTOM_UI | PF_OutFlag_PIX_INDEPENDENT |
                                         PF_OutFlag_USE_OUTPUT_EXTENT | PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING;
static constexpr PF_OutFlags2 kOutFlags2 =
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING | PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA |
    PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_I_USE_3D_LIGHTS |
    PF_OutFlag2_I_USE_3D_CAMERA;
// Adding or removing a flag stops the build here until the number is changed too, a reminder that
// the registration data repeats it.
static_assert(kOutFlags == 0x02108450);
static_assert(kOutFlags2 == 0x08801406);

Plugin::~Plugin()
{
    // Releases the cache while the base class is still whole. After Cleanup it is already empty
    // and this does nothing.
    mComputeCache.reset();
}

void Plugin::Init()
{
    qe::PluginBase::Init();
    // Made after the base is initialised and released before the base cleans up, so the cache
    // exists only while the framework is running.
    mComputeCache = qe::ComputeCacheBase::Make();
    mComputeCache->RegisterCacheable(qe::MakeUnique<qe::CacheableCreator<CacheableAsset>>());
}

void Plugin::Cleanup()
{
    mComputeCache.reset();
    qe::PluginBase::Cleanup();
}

bool Plugin::NeedCamera(const qe::ParameterCurrentValueGetter&, const qe::ParameterTemporalValueGetter&)
{
    return true;
}

bool Plugin::NeedLights(const qe::ParameterCurrentValueGetter&, const qe::ParameterTemporalValueGetter&)
{
    return true;
}

std::pair<float, float> Plugin::GetCameraNearFar(const qe::ParameterCurrentValueGetter& current,
                                                 const qe::ParameterTemporalValueGetter&) const
{
    return {current.GetFloat(ParameterIndex::RenderSettings_clipPlaneNear),
            current.GetFloat(ParameterIndex::RenderSettings_clipPlaneFar)};
}

// The channel arrangement is ignored, as each format returned has four channels. 8-bit layers are
// drawn in 16-bit floats and I16 layers in 32-bit floats, so neither loses precision in the
// target.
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
    // Reached only by a value that is none of the enumerators. The switch has no default, which
    // lets a compiler warn when a new one is added.
    return static_cast<qe::render::Format>(1);
}

qe::UniquePtr<qe::render::CommandList> Plugin::Draw(qe::render::Device& device, const qe::DrawInfo& drawInfo,
                                                    qe::render::Texture& target)
{
    const qe::PackedParameters& packed = *drawInfo.mPackedParameters;
    // Both size checks come before any model is fetched, so a pack that is too small ends the draw
    // before time is spent on loading.
    const qe::PackedParameters::PackedStruct common = packed.GetStructInfoByName("CommonCpp", 256);
    qe::PackedParameters::CheckStructSize(256, packed.GetStructInfoByName("ModelConstants1").mSize);
    const int32_t maxSHDegree = common.ReadAt<int32_t>(0); // the first member of "CommonCpp"

    // The last two arguments ask for loading progress and say that this is not an export, so
    // failed files are reported to the user from inside the call.
    ModelsAndAssets models = MakeModelsAndAssets(*drawInfo.mDrawStateJson, packed,
                                                 MakeCreatorSettings(kDrawingQuality, maxSHDegree), true, false);
    // Without a model Render is not called and no command list is made. This covers slots that are
    // empty or switched off as well as files that failed.
    if (models.mModels.empty())
        return nullptr;
    qe::UniquePtr<qe::render::CommandList> commands = Render(device, drawInfo, models.mModels, target);
    // The total is above 0 only if files had to be loaded. Loading stops at least one step short
    // of it, so rendering counts as the final step.
    if (models.mProgressTotal > 0) {
        DrawingProgressUpdate(models.mProgressTotal, models.mProgressTotal);
        DrawingProgressEnd();
    }
    return commands;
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

nlohmann::json Plugin::MakeDrawStateJson(const qe::ParameterCurrentValueGetter& current,
                                         const qe::ParameterTemporalValueGetter& temporal)
{
    Parameters parameters = MakeParameters(current, temporal);
    // Gives the numbered members an index, so slot n is slots[n - 1]. The pointers lead into the
    // local parameters object and must not be kept after it.
    ModelParameters* const slots[kModelCount] = {&parameters.Model1, &parameters.Model2, &parameters.Model3,
                                                 &parameters.Model4, &parameters.Model5, &parameters.Model6,
                                                 &parameters.Model7, &parameters.Model8, &parameters.Model9,
                                                 &parameters.Model10};
    // Each slot's path given its place first, in a document taken apart without allocating, should
    // memory run short while the long paths of many models are gathered.
    boundedjson::Document json = boundedjson::Document::Holding(nlohmann::json::object());
    // Every slot gets its key, even one with no file chosen; whether a slot takes part is decided
    // later, in ShownSlots.
    for (int32_t n = 1; n <= kModelCount; ++n) {
        nlohmann::json& slot = json.Root()[ModelKey(n)];
        slot = PathBytes(slots[n - 1]->model.Get());
    }
    return json.TakeRoot();
}

// Adds nothing to the packed state; the slots' paths travel in the JSON document instead.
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

bool Plugin::RenderingToWholeLayer() const
{
    return false; // tiles draw their own rectangle of the scene
}

void Plugin::GlobalSetup()
{
    qe::PluginBase::GlobalSetup();
}

// The sequence-data commands: a failing function becomes an exception naming the command.
#define BRIMLOW_SEQUENCE_COMMAND(Name)                                                                   \
    void Plugin::Name()                                                                                  \
    {                                                                                                    \
        const PF_Err err = ::Name(qe::InData(), qe::OutData());                                          \
        if (err != PF_Err_NONE)                                                                          \
            QE_THROW(err, "Failed to call ::" #Name "(qe::InData(), qe::OutData())");                   \
    }

// Each line defines one member function. The leading :: in the macro is essential, since inside
// the member the plain name would find the member itself and not the global function. If
// SequenceSetup fails, the exception carries its error code and the text "Failed to call
// ::SequenceSetup" with the arguments.
BRIMLOW_SEQUENCE_COMMAND(SequenceSetup)
BRIMLOW_SEQUENCE_COMMAND(SequenceSetdown)
BRIMLOW_SEQUENCE_COMMAND(GetFlattenedSequenceData)
BRIMLOW_SEQUENCE_COMMAND(SequenceFlatten)
BRIMLOW_SEQUENCE_COMMAND(SequenceResetup)

#undef BRIMLOW_SEQUENCE_COMMAND
