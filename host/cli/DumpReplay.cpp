// A render-state dump drawn again: the effect runs inside this program over the headless host
// (global setup, then one call in which the plug-in base draws), so that the models of the dump load
// as in a render.
#include "DumpReplay.h"

#include "EffectSession.h"
#include "Progress.h"
#include "StateDumpShape.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/files/ReadFile.h"
#include "BrimlowHost/render/EffectRunner.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/DrawInfo.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"
#include "PluginBase/PluginBase.h"
#include "PluginBase/Render/Render.h"

#include "VulkanCore/Device.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <new>

namespace brimlow::cli {

namespace {

// What the call inside the effect is given and hands back.
struct ReplayCall {
    std::filesystem::path file;
    const nlohmann::json* dump = nullptr; // the dump as read, checked and drawn
    qe::UniquePtr<qe::ImageInfo> image;
    std::string failure;
    bool shortOfMemory = false;
};
ReplayCall gReplay;

std::string Shortage(const std::filesystem::path& file)
{
    return fmt::format("{}: there is not enough memory to draw it again", file.string());
}

// Runs inside a call on the effect, as the plug-in base's own code: models load through the
// host's suites, with the host's progress.
PF_Err ReplayInCall(PF_Cmd cmd, PF_InData* inData, PF_OutData* outData, PF_ParamDef* params[], PF_LayerDef*,
                    void* extra)
{
    const qe::ThreadContextGuard call(cmd, inData, outData, params, extra);
    try {
        qe::PluginBase& plugin = qe::GetPluginBase();
        CheckStateDumpShape(*gReplay.dump, plugin.GetParametersManagerBase()->GetParameterPacker());
        gReplay.image = plugin.DrawWithCapturedRenderState(plugin.GetRender()->GetAnyDevice(), *gReplay.dump);
        return PF_Err_NONE;
    } catch (const qe::Exception& error) {
        gReplay.failure = fmt::format("{}: {}", gReplay.file.string(), error.GetMessageText());
    } catch (const nlohmann::json::exception& error) {
        gReplay.failure =
            fmt::format("{}: not a render state dump: {}", gReplay.file.string(), host::DescribeJsonError(error));
    } catch (const std::bad_alloc&) { // what the draw held is let go by now
        gReplay.shortOfMemory = true;
    } catch (const std::exception& error) {
        gReplay.failure = fmt::format("{}: {}", gReplay.file.string(), error.what());
    }
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

void Replay(const host::EffectModule& effect, const std::filesystem::path& file, const nlohmann::json& dump,
            const std::function<void(const qe::ImageInfo& image)>& take)
{
    host::Host host;
    host::EffectRunner runner(host, effect);
    SetUpGlobally(runner);
    runner.SetProgressListener(&Progress::ShowEffectProgress);

    gReplay = ReplayCall{.file = file, .dump = &dump};
    {
        const Progress progress(fmt::format("Replaying {}", file.string()));
        const host::CallResult result = runner.Call(PF_Cmd_SMART_RENDER, {.main = &ReplayInCall});
        gReplay.dump = nullptr; // read during the call only
        if (result.error != PF_Err_NONE) {
            if (gReplay.shortOfMemory)
                throw std::bad_alloc();
            if (!gReplay.failure.empty())
                throw host::Error(gReplay.failure);
            PassOnShortage(result); // the host could not make the call
            throw host::Error(result.message);
        }
    }
    // Freed by the effect's own code, while it is loaded.
    const qe::UniquePtr<qe::ImageInfo> image = std::move(gReplay.image);
    take(*image);
}

} // namespace

void ReplayDump(const host::EffectModule& effect, const std::filesystem::path& file, const nlohmann::json& dump,
                const std::function<void(const qe::ImageInfo& image)>& take)
{
    try {
        Replay(effect, file, dump, take);
    } catch (const std::bad_alloc&) {
        throw host::OutOfMemory(Shortage(file));
    } catch (const host::Error&) {
        // The platform answers only that it has no device, and the effect fails for want of one;
        // the GPU stand-in, which said why, tells whether memory was wanting.
        if (vkcore::Device::WantedMemory())
            throw host::OutOfMemory(Shortage(file));
        throw;
    }
}

} // namespace brimlow::cli
