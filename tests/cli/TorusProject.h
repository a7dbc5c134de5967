#pragma once

// A small project of the bundled torus for the program's tests: a 128x72 composition at 25 frames
// a second, its default camera (far enough for the default near clip plane), the effect on a layer "Splats" with the torus chosen in model slot 1
// (small enough to lie inside the frame), and the torus's own layer with video off.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace brimlow::test {

inline nlohmann::json TorusProject(const nlohmann::json& parameters = nlohmann::json::object(),
                                   const nlohmann::json& layersAbove = nlohmann::json::array())
{
    nlohmann::json effect = {{"1 Model", "torus"}, {"1 Transform Scale", 2.4}, {"1 Align X Rotation", -60}};
    for (const auto& [name, value] : parameters.items())
        effect[name] = value;
    nlohmann::json layers = {{{"name", "Camera"}, {"type", "camera"}}};
    for (const auto& layer : layersAbove)
        layers.push_back(layer);
    layers.push_back({{"name", "Splats"}, {"type", "solid"}, {"effect", {{"parameters", effect}}}});
    layers.push_back({{"name", "torus"}, {"type", "footage"}, {"source", "torus"}, {"video", false}});
    return {{"footage", {{{"name", "torus"}, {"file", std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply"}}}},
            {"compositions",
             {{{"name", "Main"}, {"width", 128}, {"height", 72}, {"frameRate", 25}, {"duration", 4}, {"layers", layers}}}}};
}

inline std::string WriteProject(const std::filesystem::path& file, const nlohmann::json& project)
{
    std::ofstream(file) << project.dump(2);
    return file.string();
}

} // namespace brimlow::test
