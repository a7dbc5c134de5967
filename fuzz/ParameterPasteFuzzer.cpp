// libFuzzer target: the text on the clipboard pasted into a model group by the effect's "Paste"
// button (the text parsed and its values applied by the effect's own code, linked in; the host
// keeps the values). The first byte picks the group (1 to 10), the rest is the clipboard's text, as
// another program may have put it on the pasteboard. A refusal must be the effect's error of the
// JSON library's kind or its own (qe::Exception), and change no value; nothing else may escape.
#include "FuzzSupport.h"

#include "EffectSession.h"

#include "BrimlowHost/project/ProjectFile.h"

#include "PluginBase/Misc/Clipboard.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using brimlow::fuzz::Require;
using nlohmann::json;

constexpr int kGroups = 10;

// The pasteboard's store of the macOS stand-in, as another program writes it: the text's bytes in hex.
void PutOnPasteboard(std::string_view text)
{
    const fs::path folder = brimlow::fuzz::ProcessFolder() / "standins" / "foundation" / "Pasteboards";
    fs::create_directories(folder);
    std::string hex;
    for (const unsigned char byte : text)
        hex += fmt::format("{:02x}", byte);
    brimlow::fuzz::WriteFile(folder / "com.apple.pasteboard.clipboard.json",
                             json{{"items", {{{"public.utf8-plain-text", hex}}}}}.dump());
}

// The values of the effect's first model group, of every kind the group has.
const json& GroupValues()
{
    static const json values = {{"1 Model", "model"}, {"1 Transform Scale", 2.5}, {"1 Show Pivot", true},
                                {"1 Color Ramp", "{\"interpolation\":3,\"keys\":[[0,0.5],[0.5,1],[1,0]],\"type\":0}"}};
    return values;
}

// The effect on a layer of a small project, loaded once for the run; every input gets a new
// instance of the effect on that layer (sequence setup, then GroupValues), so that no value of
// one input's paste reaches the next.
class Scene {
public:
    static Scene& WithNewInstance()
    {
        static Scene scene;
        scene.Renew();
        return scene;
    }

    // Every value of the instance as a saved project holds it.
    json Values()
    {
        json values = json::array();
        for (size_t index = 1; index < session.runner.GetParameters().size(); ++index)
            values.push_back(brimlow::host::ParameterToJson(session.runner, *instance, index, true));
        return values;
    }

    brimlow::host::CallResult Press(const std::string& button, int group)
    {
        return session.runner.UserChangedParam(*instance, session.FindParameter(button, group));
    }

private:
    brimlow::cli::EffectSession& session = brimlow::fuzz::ClearedSession();
    brimlow::host::Layer* layer = nullptr;
    brimlow::host::EffectInstance* instance = nullptr;

    Scene()
    {
        const json project = {
            {"footage", {{{"name", "model"}, {"file", brimlow::fuzz::ModelFile().string()}}}},
            {"compositions",
             {{{"name", "Main"}, {"width", 64}, {"height", 36},
               {"layers", {{{"name", "Splats"}, {"type", "solid"}, {"effect", json::object()}},
                           {{"name", "model"}, {"type", "footage"}, {"source", "model"}}}}}}}};
        session.OpenProject(project, brimlow::fuzz::ProcessFolder() / "scene.json");
        layer = session.FindInstance({}).layer;
    }

    void Renew()
    {
        brimlow::host::EffectRunner& runner = session.runner;
        while (!runner.GetInstances().empty())
            runner.RemoveInstance(*runner.GetInstances().front());
        brimlow::host::CallResult result;
        instance = &runner.AddInstance(*layer, &result);
        Require(result.error == PF_Err_NONE, "the effect's sequence setup failed: " + result.message);
        for (const auto& [name, value] : GroupValues().items())
            brimlow::host::LoadParameterValue(runner, *instance, name, value);
    }
};

void WriteSeeds()
{
    Scene& scene = Scene::WithNewInstance();
    Require(scene.Press("Copy", 1).error == PF_Err_NONE, "the effect's copy failed");
    const std::string copied = qe::PasteFromClipboard();
    brimlow::fuzz::WriteSeed("group-1.json", std::string(1, '\0') + copied);
    brimlow::fuzz::WriteSeed("group-7.json", std::string(1, '\6') + copied);
}

// The refusals the effect makes of a pasted text: its own exception, or the JSON library's error
// as its entry point reports an exception of another library.
bool IsRefusal(const std::string& message)
{
    return message.find("): Throw in function ") != std::string::npos ||
           message.starts_with("Unexpected exception with message \"[json.exception.");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static_cast<void>(brimlow::fuzz::ModelFile());
    WriteSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    PutOnPasteboard(brimlow::fuzz::Text(data + 1, size - 1));
    Scene& scene = Scene::WithNewInstance();
    const json before = scene.Values();
    const brimlow::host::CallResult result = scene.Press("Paste", 1 + data[0] % kGroups);
    if (result.error == PF_Err_NONE)
        return 0;
    Require(IsRefusal(result.message), "the paste failed in another way: " + result.message);
    Require(scene.Values() == before, "a refused paste changed values: " + result.message);
    return 0;
}
