// libFuzzer target: the events file of `brimlow ui` played as `brimlow ui --controls 41,42 --events`
// plays it: read whole, then each event sent to the effect-control panel, which shows the Gradient
// (41) and Ramp (42) editors, or to the composition window with the effect's overlay, and the panel
// drawn at the end. A refusal of the file must be the program's UsageError or the host's Error in
// one printable line. No event fails; an event changes only the editors' own values, each key at a
// finite place; a drag (or the release that ends it) leaves no key outside [0, 1] that was not there
// before it (the editors clamp a drop to the plot); an undo gives back the values before the
// window's last event that changed any. Where the input's shortage of memory was met: the file is refused in the host's line for it,
// or an event, the undo or the drawing gives std::bad_alloc, or the effect answers the event as a
// shortage (std::bad_alloc at its entry, or the host's out-of-memory error).
#include "FuzzSupport.h"

#include "Command.h"
#include "EventsFile.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/project/ProjectFile.h"
#include "BrimlowHost/ui/CustomUI.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brimlow::fuzz::Require;
using nlohmann::json;

constexpr PF_ParamIndex kGradient = 41;
constexpr PF_ParamIndex kRamp = 42;
constexpr PF_ParamIndex kEditors[] = {kGradient, kRamp};

// The composition of `brimlow ui` as it starts: 1920x1080 pixels, its window at a zoom of 0.5.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kZoom = 0.5;

// The editors' values, as the host prints them.
using Values = std::map<PF_ParamIndex, std::string>;

// The keys' places of a Ramp's or a Gradient's printed value.
std::vector<double> KeyPlaces(const std::string& value)
{
    std::vector<double> places;
    const json parsed = json::parse(value);
    for (const json& key : parsed.at("keys"))
        places.push_back(key.at(0).get<double>());
    std::sort(places.begin(), places.end());
    return places;
}

// The keys' places outside [0, 1], in order.
std::vector<double> Outside(const std::vector<double>& places)
{
    std::vector<double> outside;
    std::copy_if(places.begin(), places.end(), std::back_inserter(outside),
                 [](double place) { return place < 0.0 || place > 1.0; });
    return outside;
}

// The effect on a layer of a composition of the ui command's size, made once for the run. Each input
// starts from its first values, in windows of its own; an input whose shortage was met starts the
// next one from a new instance.
class Scene {
public:
    static Scene& Ready()
    {
        static Scene scene;
        scene.Reset();
        return scene;
    }

    // The windows, new for an input.
    std::unique_ptr<brimlow::host::EffectControlsPanel> Panel()
    {
        auto panel = std::make_unique<brimlow::host::EffectControlsPanel>(mSession.runner, *mInstance);
        panel->ShowOnly({std::begin(kEditors), std::end(kEditors)});
        return panel;
    }
    std::unique_ptr<brimlow::host::CompositionView> Overlay()
    {
        return std::make_unique<brimlow::host::CompositionView>(mSession.runner, *mInstance, kWidth, kHeight, kZoom);
    }

    Values EditorValues(brimlow::host::CustomUIWindow& window) const
    {
        Values values;
        for (const PF_ParamIndex index : kEditors)
            values[index] = window.PrintValue(index);
        return values;
    }

    // The next input starts from a new instance.
    void Renew() { mRenew = true; }

private:
    brimlow::cli::EffectSession& mSession = brimlow::fuzz::ClearedSession();
    brimlow::host::Layer* mLayer = nullptr;
    brimlow::host::EffectInstance* mInstance = nullptr;
    std::map<std::string, json> mFirstValues; // of the editors, by name
    bool mRenew = true;

    Scene()
    {
        const json project = {
            {"compositions",
             {{{"name", "Main"}, {"width", kWidth}, {"height", kHeight}, {"duration", 10},
               {"layers", {{{"name", "Brimlow"}, {"type", "solid"}, {"effect", json::object()}}}}}}}};
        mSession.OpenProject(project, brimlow::fuzz::ProcessFolder() / "ui.json");
        mLayer = mSession.FindInstance({}).layer;
    }

    void Reset()
    {
        brimlow::host::EffectRunner& runner = mSession.runner;
        if (mRenew) {
            while (!runner.GetInstances().empty())
                runner.RemoveInstance(*runner.GetInstances().front());
            brimlow::host::CallResult result;
            mInstance = &runner.AddInstance(*mLayer, &result);
            if (result.error == PF_Err_NONE)
                result = runner.UpdateParamsUI(*mInstance);
            Require(result.error == PF_Err_NONE, "the effect instance failed: " + result.message);
            mFirstValues.clear();
            for (const PF_ParamIndex index : kEditors)
                mFirstValues[mInstance->values.at(static_cast<size_t>(index)).name] =
                    brimlow::host::ParameterToJson(runner, *mInstance, static_cast<size_t>(index), false);
            mRenew = false;
            return;
        }
        for (const auto& [name, value] : mFirstValues)
            brimlow::host::LoadParameterValue(runner, *mInstance, name, value);
    }
};


// What one event promises of the values before and after it.
void CheckEvent(const brimlow::cli::EventLine& event, const std::vector<brimlow::host::ParameterChange>& changes,
                const Values& before, const Values& after)
{
    for (const brimlow::host::ParameterChange& change : changes)
        Require(std::find(std::begin(kEditors), std::end(kEditors), change.index) != std::end(kEditors),
                "an event changed a value that no editor shows: " + event.text);
    for (const PF_ParamIndex index : kEditors) {
        const std::vector<double> places = KeyPlaces(after.at(index));
        Require(std::all_of(places.begin(), places.end(), [](double place) { return std::isfinite(place); }),
                "a key lies at no finite place after: " + event.text);
        if (event.action != "drag" && event.action != "release") // a release is the gesture's last drag
            continue;
        const std::vector<double> outside = Outside(places);
        const std::vector<double> outsideBefore = Outside(KeyPlaces(before.at(index)));
        Require(std::includes(outsideBefore.begin(), outsideBefore.end(), outside.begin(), outside.end()),
                "a drag left a key outside [0, 1]: " + event.text + " gives " + after.at(index));
    }
}

// Plays the events as the ui command does, then draws the panel; false when the input's shortage
// ended it with std::bad_alloc.
bool Play(Scene& scene, const std::vector<brimlow::cli::EventLine>& events)
{
    const auto panel = scene.Panel();
    const auto overlay = scene.Overlay();
    // Each window's undo steps: the values before each of its events that changed any.
    std::map<brimlow::host::CustomUIWindow*, std::vector<Values>> undo;
    try {
        for (const brimlow::cli::EventLine& event : events) {
            brimlow::host::CustomUIWindow& window = event.window == "panel"
                                                        ? static_cast<brimlow::host::CustomUIWindow&>(*panel)
                                                        : *overlay;
            const Values before = scene.EditorValues(window);
            const bool undoes = event.action == "undo";
            const std::vector<brimlow::host::ParameterChange> changes = brimlow::fuzz::CallReader(
                true, [&] { return undoes ? window.Undo() : window.Mouse(event.mouse); });
            const Values after = scene.EditorValues(window);
            CheckEvent(event, changes, before, after);
            std::vector<Values>& steps = undo[&window];
            if (undoes && !steps.empty()) {
                Require(after == steps.back(), "an undo does not give back the values before: " + event.text);
                steps.pop_back();
            } else if (!undoes && !changes.empty()) {
                steps.push_back(before);
            }
        }
        brimlow::fuzz::CallReader(true, [&] { return panel->Draw(); });
    } catch (const std::bad_alloc&) { // the command line's shortage line
        brimlow::fuzz::RequireShortage();
        return false;
    } catch (const brimlow::host::OutOfMemory&) { // the host's shortage line, naming what ran short
        brimlow::fuzz::RequireShortage();
        return false;
    }
    return true;
}

void WriteSeeds()
{
    Scene& scene = Scene::Ready();
    int gradient[2] = {};
    int ramp[2] = {};
    for (const auto& control : scene.Panel()->Layout()) {
        int* origin = control.index == kGradient ? gradient : ramp;
        origin[0] = control.frame.left;
        origin[1] = control.frame.top;
    }
    const auto at = [](const int* origin, int x, int y) {
        return std::to_string(origin[0] + x) + " " + std::to_string(origin[1] + y);
    };
    // The ramp: a key added, dragged onto another's place, released, hovered, its interpolation
    // switched, undone; the gradient: a key added and dragged, one dragged out below and back.
    const std::string rampEvents = "panel click " + at(ramp, 75, 70) + " double\n" + "panel click " +
                                   at(ramp, 75, 70) + "\npanel drag " + at(ramp, 144, 6) + "\npanel release " +
                                   at(ramp, 144, 6) + "\npanel move " + at(ramp, 40, 40) + "\npanel leave\n" +
                                   "panel click " + at(ramp, 40, 40) + " cmd\npanel undo\n";
    const std::string gradientEvents = "panel click " + at(gradient, 75, 10) + " double\npanel drag " +
                                       at(gradient, 20, 10) + "\npanel release " + at(gradient, 20, 10) +
                                       "\npanel click " + at(gradient, 6, 40) + "\npanel drag " +
                                       at(gradient, 6, 200) + "\npanel drag " + at(gradient, 30, 40) +
                                       "\npanel release " + at(gradient, 30, 40) + "\npanel click " +
                                       at(gradient, 30, 40) + " cmd\n";
    brimlow::fuzz::WriteSeed("ramp.txt", rampEvents);
    brimlow::fuzz::WriteSeed("gradient.txt", gradientEvents);
    brimlow::fuzz::WriteSeed("both.txt", "# window action x y flags\n" + rampEvents + gradientEvents +
                                             "overlay move 10 10\noverlay click 10 10 double\noverlay leave\n");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (brimlow::fuzz::WantsSeeds())
        WriteSeeds();
    return 0;
}

int brimlow::fuzz::TestOneInput(const uint8_t* data, size_t size)
{
    const fs::path file = ProcessFolder() / "events.txt";
    WriteFile(file, Text(data, size));
    Scene& scene = Scene::Ready();
    const std::optional<std::vector<cli::EventLine>> events = ReadEventsOrRefusal(file);
    if (!events)
        return 0;
    TakeEventFailures();
    const bool played = Play(scene, *events);
    for (const host::CallResult& failure : TakeEventFailures())
        Require(ShortageMet() && failure.IsShortOfMemory(),
                "an event fails with error " + std::to_string(failure.error) + ": " + failure.message);
    if (!played || ShortageMet())
        scene.Renew();
    return 0;
}
