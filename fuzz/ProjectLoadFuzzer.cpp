// libFuzzer target: a project file loaded by the host with the effect set up (the effect linked in,
// as the program's commands run it, so that its parameters, its custom values and its sequence
// data are read by its own code; no GPU is used). The footage, compositions, layers, keyframes,
// expressions, the effect's parameters by name and the parents are all read. A refusal must be the
// host's Error (a ProjectError for a place in the file) in one printable line, the host's line for
// a shortage of memory where the input's shortage was met; a project that loads is saved, and what
// is saved loads again (and one loaded under a shortage saves as it does without).
#include "FuzzSupport.h"

#include "EffectSession.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/project/ProjectFile.h"

#include <nlohmann/json.hpp>


namespace {

namespace fs = std::filesystem;
using brimlow::fuzz::Require;
using nlohmann::json;

// A project in the form the documentation gives: every kind of layer, parents, keyframes of each
// interpolation, an expression, and the effect's parameters by name (a layer, a popup by its
// choice, a number on keyframes, a colour, a custom value's text).
json WrittenProject()
{
    const json keys = {{"keyframes",
                        {{{"time", 0}, {"value", 1}},
                         {{"time", 1}, {"value", 2}, {"interpolation", "bezier"}},
                         {{"time", 2}, {"value", 3}, {"interpolation", "hold"}}}}};
    const json effect = {
        {"parameters",
         {{"1 Model", "model"}, {"1 Transform Scale", keys}, {"1 Color Ramp", "{\"interpolation\":1,\"keys\":[[0,0],[1,1]],\"type\":0}"}}},
        {"expressions", {{"1 Transform Scale", "value * 2"}}}};
    const json layers = {
        {{"name", "Camera"}, {"type", "camera"}, {"cameraType", "orthographic"}, {"parent", "Rig"}},
        {{"name", "Lamp"}, {"type", "light"}, {"lightType", "spot"}, {"parent", "Rig"},
         {"transform", {{"Position", {{"keyframes", {{{"time", 0}, {"value", {1, 2, 3}}}, {{"time", 3}, {"value", {4, 5, 6}}}}}}}}}},
        {{"name", "Rig"}, {"type", "null"}, {"3D", true}, {"expressions", {{"Position", "wiggle(1, 2)"}}}},
        {{"name", "Splats"}, {"type", "solid"}, {"start", 0.5}, {"in", 0.5}, {"out", 3}, {"effect", effect}},
        {{"name", "model"}, {"type", "footage"}, {"source", "model"}, {"video", false}}};
    return {{"footage", {{{"name", "model"}, {"file", "model.ply"}}}},
            {"compositions",
             {{{"name", "Main"}, {"width", 64}, {"height", 36}, {"frameRate", 24}, {"duration", 4},
               {"background", {0.1, 0.2, 0.3}}, {"layers", layers}}}}};
}

void WriteSeeds()
{
    const json written = WrittenProject();
    brimlow::fuzz::WriteSeed("written.json", written.dump(2));
    // The same project as the host saves it: flat custom values, the effect's sequence data and
    // the importer's options.
    brimlow::cli::EffectSession& session = brimlow::fuzz::ClearedSession();
    const fs::path file = brimlow::fuzz::ProcessFolder() / "seed.json";
    session.OpenProject(written, file);
    brimlow::fuzz::WriteSeed("saved.json", brimlow::host::SaveProject(session.host, session.runner, file).dump(2));
}

// Loads the file, under the input's shortage when `counted`; the refusal's text, or nothing when it
// loads (then saved to `saved`).
std::optional<std::string> Load(const fs::path& file, const fs::path& saved, bool counted = false)
{
    brimlow::cli::EffectSession& session = brimlow::fuzz::ClearedSession();
    const auto load = [&] { brimlow::host::LoadProject(file, session.host, session.runner); };
    if (std::optional<std::string> refusal = brimlow::fuzz::HostRefusal(load, counted))
        return refusal;
    brimlow::host::SaveProjectFile(saved, session.host, session.runner);
    return std::nullopt;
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
    const fs::path file = ProcessFolder() / "project.json";
    const fs::path saved = ProcessFolder() / "saved.json";
    WriteFile(file, Text(data, size));
    if (const std::optional<std::string> refusal = Load(file, saved, true)) {
        RequireHostRefusal(*refusal, [&file] { return Load(file, ProcessFolder() / "saved-without.json"); });
        return 0;
    }
    if (ShortageMet()) {
        const fs::path without = ProcessFolder() / "saved-without.json";
        Require(!Load(file, without), "a project loaded under a shortage of memory is refused without it");
        Require(Contents(without) == Contents(saved), "a project loaded under a shortage of memory saves otherwise");
    }
    const std::optional<std::string> again = Load(saved, ProcessFolder() / "saved-again.json");
    Require(!again, "a saved project does not load: " + again.value_or(""));
    return 0;
}
