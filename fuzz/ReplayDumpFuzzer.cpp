// libFuzzer target: a render-state dump as `brimlow replay` reads it, up to the draw: the file read
// as JSON, its shape checked against the effect's packs (StateDumpShape.h), then the replay's own
// reader of the dump (ReadCapturedDraw: the state, the draw's output and camera, the image and
// their check), handing the draw to a function that draws nothing, so no GPU is used. A refusal
// must be the host's Error in one printable line (the file, or its shape) or the reader's own
// qe::Exception; a dump whose shape passes never meets the JSON library's error in the reader.
// Where the input's shortage of memory was met, the host refuses the file in its line for it, and
// the reader gives the std::bad_alloc that the command turns into its own; a dump read all the
// same reads as it does without.
#include "FuzzSupport.h"

#include "EffectSession.h"
#include "StateDumpShape.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/files/ReadFile.h"

#include "CapturedStateChecks.h"
#include "ParametersManager.h"
#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/DrawInfoJson.h"
#include "PluginBase/PluginBase.h"
#include "PluginBase/PluginState.h"

#include <nlohmann/json.hpp>

#include <new>

namespace {

namespace fs = std::filesystem;
using brimlow::fuzz::Require;
using nlohmann::json;

const qe::ParameterPacker& Packer()
{
    static ParametersManager* const manager = [] {
        auto* made = new ParametersManager();
        made->Init();
        return made;
    }();
    return manager->GetParameterPacker();
}

// The state the effect draws a small scene with, as `brimlow state --json` asks it, in the dump a
// capture writes around it.
json SeedState;
PF_Err MakeStateInCall(PF_Cmd cmd, PF_InData* inData, PF_OutData* outData, PF_ParamDef* params[], PF_LayerDef*,
                       void* extra)
{
    const qe::ThreadContextGuard call(cmd, inData, outData, params, extra);
    qe::PluginBase& plugin = qe::GetPluginBase();
    using Type = qe::PluginStatePart::Type;
    const qe::PluginState state =
        plugin.MakeState(*plugin.MakeParameterCurrentValueGetter(), *plugin.MakeParameterTemporalValueGetter(),
                         {Type::Camera, Type::Lights, Type::PackedParameters, Type::PreDraw, Type::Draw, Type::DrawBinary});
    SeedState = state.MakeUnpacker().DumpJson(plugin.GetParametersManagerBase()->GetParameterPacker());
    return PF_Err_NONE;
}

void WriteSeeds()
{
    brimlow::cli::EffectSession session(brimlow::fuzz::LinkedEffect(), brimlow::fuzz::ImporterLibrary());
    const json layers = {{{"name", "Camera"}, {"type", "camera"}},
                         {{"name", "Lamp"}, {"type", "light"}, {"lightType", "point"}},
                         {{"name", "Splats"}, {"type", "solid"}, {"effect", {{"parameters", {{"1 Model", "model"}}}}}},
                         {{"name", "model"}, {"type", "footage"}, {"source", "model"}}};
    session.OpenProject({{"footage", {{{"name", "model"}, {"file", brimlow::fuzz::ModelFile().string()}}}},
                         {"compositions", {{{"name", "Main"}, {"width", 32}, {"height", 18}, {"layers", layers}}}}},
                        brimlow::fuzz::ProcessFolder() / "scene.json");
    const brimlow::host::CallResult result =
        session.runner.Call(PF_Cmd_SMART_RENDER, {.instance = &session.FindInstance({}), .main = &MakeStateInCall});
    Require(result.error == PF_Err_NONE, "the effect's state could not be made: " + result.message);
    qe::DrawInfo drawInfo;
    drawInfo.mOutputInfo = {.mFullWidth = 32, .mFullHeight = 18, .mScaleX = 1.0, .mScaleY = 1.0, .mOutputWidth = 32,
                            .mOutputHeight = 18};
    qe::ImageInfo image;
    image.mWidth = 32;
    image.mHeight = 18;
    image.mRowBytes = 4 * 32;
    json dump = {{"DrawInfo", drawInfo}, {"ImageInfo", image}};
    dump["DrawInfo"]["mCameraInfo"] = qe::CameraInfoToJson(drawInfo.mCameraInfo);
    dump["State"] = SeedState;
    brimlow::fuzz::WriteSeed("StateDump.qes", dump.dump(2));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static_cast<void>(Packer());
    if (brimlow::fuzz::WantsSeeds())
        WriteSeeds();
    return 0;
}

int brimlow::fuzz::TestOneInput(const uint8_t* data, size_t size)
{
    const fs::path file = ProcessFolder() / "StateDump.qes";
    WriteFile(file, Text(data, size));
    json dump;
    const auto read = [&] {
        dump = host::ReadJsonFile(file);
        cli::CheckStateDumpShape(dump, Packer());
    };
    if (const std::optional<std::string> refusal = HostRefusal(read)) {
        RequireHostRefusal(*refusal, [&] { return HostRefusal(read, false); });
        return 0;
    }
    if (ShortageMet()) {
        Require(host::ReadJsonFile(file) == dump, "a dump read under a shortage of memory reads otherwise without it");
        return 0;
    }
    const auto draw = [&] { qe::ReadCapturedDraw(dump, Packer(), [](qe::DrawInfo&, const qe::ImageInfo&) {}); };
    try {
        const ReaderCall call;
        draw();
    } catch (const std::bad_alloc&) {
        RequireShortage();
    } catch (const qe::Exception& error) {
        RequireOwnRefusal(error.what(), [&]() -> std::optional<std::string> {
            try {
                draw();
            } catch (const qe::Exception& again) {
                return again.what();
            }
            return std::nullopt;
        });
    } catch (const json::exception& error) {
        Require(false, std::string("a dump whose shape was checked fails the reader: ") + error.what());
    }
    return 0;
}
