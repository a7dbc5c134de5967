// libFuzzer target: the text on the clipboard pasted into a model group by the effect's "Paste"
// button (the text parsed and its values applied by the effect's own code, linked in; the host
// keeps the values). The first byte picks the group (1 to 10), the rest is the clipboard's text, as
// another program may have put it on the pasteboard. A refusal must be the effect's error of the
// JSON library's kind or its own (qe::Exception), or the out-of-range error of renumbering an id
// past the description list, and change no value; nothing else may escape. Where the input's
// shortage of memory was met, the press fails as a shortage (the effect's answer to a
// std::bad_alloc, or the host's out-of-memory error) and changes no value, or pastes what it pastes
// without a shortage.
#include "FuzzSupport.h"

#include "EffectSession.h"

#include "BrimlowHost/project/ProjectFile.h"

#include "PluginBase/Misc/Clipboard.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <new>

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

// The effect on a layer of a small project, loaded once for the run. Its instance starts with
// GroupValues; a press is followed by a new instance for the next input (sequence setup, then
// GroupValues), so that no value of one input's paste reaches the next, unless the caller checked
// that it changed no value (a refused paste), which saves the setup for most inputs.
class Scene {
public:
    // The scene with the instance in its first state.
    static Scene& Ready()
    {
        static Scene scene;
        if (scene.mPressed)
            scene.Renew();
        return scene;
    }

    // Every value of the instance as a saved project holds it.
    json Values() const
    {
        json values = json::array();
        for (size_t index = 1; index < mSession.runner.GetParameters().size(); ++index)
            values.push_back(brimlow::host::ParameterToJson(mSession.runner, *mInstance, index, true));
        return values;
    }
    // Values() of the instance in its first state.
    const json& FirstValues() const { return mFirstValues; }
    // Keeps the instance for the next input: the last press changed no value (the caller checked).
    void Kept() { mPressed = false; }

    // Presses the button of the model group.
    brimlow::host::CallResult Press(const std::string& button, int group)
    {
        mPressed = true;
        return mSession.runner.UserChangedParam(*mInstance, mSession.FindParameter(button, group));
    }

private:
    brimlow::cli::EffectSession& mSession = brimlow::fuzz::ClearedSession();
    brimlow::host::Layer* mLayer = nullptr;
    brimlow::host::EffectInstance* mInstance = nullptr;
    json mFirstValues;
    bool mPressed = true;

    Scene()
    {
        const json project = {
            {"footage", {{{"name", "model"}, {"file", brimlow::fuzz::ModelFile().string()}}}},
            {"compositions",
             {{{"name", "Main"}, {"width", 64}, {"height", 36},
               {"layers", {{{"name", "Splats"}, {"type", "solid"}, {"effect", json::object()}},
                           {{"name", "model"}, {"type", "footage"}, {"source", "model"}}}}}}}};
        mSession.OpenProject(project, brimlow::fuzz::ProcessFolder() / "scene.json");
        mLayer = mSession.FindInstance({}).layer;
    }

    void Renew()
    {
        brimlow::host::EffectRunner& runner = mSession.runner;
        while (!runner.GetInstances().empty())
            runner.RemoveInstance(*runner.GetInstances().front());
        brimlow::host::CallResult result;
        mInstance = &runner.AddInstance(*mLayer, &result);
        Require(result.error == PF_Err_NONE, "the effect's sequence setup failed: " + result.message);
        for (const auto& [name, value] : GroupValues().items())
            brimlow::host::LoadParameterValue(runner, *mInstance, name, value);
        mFirstValues = Values();
        mPressed = false;
    }
};

void WriteSeeds()
{
    Scene& scene = Scene::Ready();
    Require(scene.Press("Copy", 1).error == PF_Err_NONE, "the effect's copy failed");
    const std::string copied = qe::PasteFromClipboard();
    brimlow::fuzz::WriteSeed("group-1.json", std::string(1, '\0') + copied);
    brimlow::fuzz::WriteSeed("group-7.json", std::string(1, '\6') + copied);
}

// The refusals the effect makes of a pasted text: its own exception, or the JSON library's error
// as its entry point reports an exception of another library, or the description list's
// out-of-range error, for an id renumbered past the list's end into any group but the first.
bool IsRefusal(const std::string& message)
{
    return message.find("): Throw in function ") != std::string::npos ||
           message.starts_with("Unexpected exception with message \"[json.exception.") ||
           message.starts_with("Unexpected exception with message \"vector::_M_range_check");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static_cast<void>(brimlow::fuzz::ModelFile());
    WriteSeeds();
    return 0;
}

int brimlow::fuzz::TestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    PutOnPasteboard(Text(data + 1, size - 1));
    const int group = 1 + data[0] % kGroups;
    Scene& scene = Scene::Ready();
    host::CallResult result;
    try {
        const ReaderCall call;
        result = scene.Press("Paste", group);
    } catch (const std::bad_alloc&) { // the command line's shortage line
        RequireShortage();
        return 0;
    }
    if (result.error == PF_Err_NONE) {
        if (ShortageMet()) {
            const json pasted = scene.Values();
            Scene& again = Scene::Ready(); // a new instance
            Require(again.Press("Paste", group).error == PF_Err_NONE && again.Values() == pasted,
                    "a paste under a shortage of memory pastes otherwise without it");
        }
        return 0;
    }
    Require(scene.Values() == scene.FirstValues(), "a refused paste changed values: " + result.message);
    scene.Kept();
    if (ShortageMet() && result.IsShortOfMemory())
        return 0;
    Require(IsRefusal(result.message), "the paste failed in another way: " + result.message);
    RequireOwnRefusal(result.message, [&] { return std::optional(Scene::Ready().Press("Paste", group).message); });
    return 0;
}
